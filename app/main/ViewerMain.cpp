// qt350-viewer: the PC viewer of the Orvale QT350 dash camera's SD card.
#include "app/SamplePlayerApp.h"

int main(int argc, char** argv)
{
    CSamplePlayerApp app;
    return app.InitInstance(argc, argv);
}
