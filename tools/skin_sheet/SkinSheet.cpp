// qt350-skin-sheet OUT.png: one labelled contact sheet of the skin. It shows the main window
// put together from the real controls, every skinned control in each of its states over the
// background it sits on, and every bitmap as stored (pure black is the key colour).

#include "controls/BitmapButtonTrans.h"
#include "controls/BitmapSlider.h"
#include "controls/SkinButton.h"
#include "resources/SkinBitmaps.h"
#include "resources/WindowControls.h"
#include "views/GraphStatic.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Colours of the sheet background, the headings and the notes and labels.
const QColor kSheet(0x2a, 0x2e, 0x33);
const QColor kHeading(0xf0, 0xf3, 0xf6);
const QColor kNote(0xa8, 0xb2, 0xbd);

// Sizes are in pixels rather than points, so the sheet's layout arithmetic does not depend on the
// screen.
QFont SheetFont(int px, bool bBold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(px);
    font.setBold(bBold);
    return font;
}

// A widget that paints a picture as its own background, like the main window does.
class CBackdrop : public QWidget {
public:
    // The widget takes the image's size, so grab() returns exactly the picture with its children
    // on it.
    CBackdrop(const QImage& img, QWidget* pParent = nullptr) : QWidget(pParent), m_img(img)
    {
        resize(img.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Black first, so any area the image does not cover shows black.
        p.fillRect(rect(), Qt::black);
        p.drawImage(QPoint(0, 0), m_img);
    }

private:
    QImage m_img;
};

// The window's controls of one kind, from the window's own table.
std::vector<const WindowControl*> ControlsOfKind(WindowControlKind kind)
{
    // Pointers into the WindowControls() table, kept in table order.
    std::vector<const WindowControl*> out;
    for (const WindowControl& control : WindowControls()) {
        if (control.kind == kind)
            out.push_back(&control);
    }
    return out;
}

QString Caption(const WindowControl& control)
{
    // The control's label followed by its id, e.g. "label 1234".
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(control.pszLabel)).arg(control.nId);
}

CBitmapButtonTrans* MakeTrans(QWidget* pParent, const WindowControl& def)
{
    auto* pButton = new CBitmapButtonTrans(pParent);
    // Black pixels become the key colour; the button is then sized to its bitmap.
    pButton->SetKeyColor(MakeColorRef(0, 0, 0));
    pButton->LoadBitmaps(def.nNormal, def.nSelected, 0, def.nDisabled);
    pButton->SizeToContent();
    pButton->setFocusPolicy(Qt::NoFocus);
    return pButton;
}

CxSkinButton* MakeSkin(QWidget* pParent, const WindowControl& def)
{
    auto* pButton = new CxSkinButton(pParent);
    // A push-like auto-checkbox, so SetCheck(1) gives the checked look used for the video tab and
    // the "checked" cells.
    pButton->PreSubclassWindow(BS_AUTOCHECKBOX | BS_PUSHLIKE);
    pButton->LoadSkin(def.nNormal, def.nSelected, 0, def.nDisabled, 0, 0, 0, static_cast<short>(def.nBorder), 0);
    pButton->setPalette(SkinPalette());
    pButton->setFocusPolicy(Qt::NoFocus);
    return pButton;
}

// The sample range and middle position each slider shows.
struct SliderSample {
    int nMin, nMax, nPos;
};

// Position and volume get their own ranges; any other slider shows −5..5 at 0.
SliderSample SampleOf(const WindowControl& slider)
{
    switch (slider.nId) {
    case IDC_SLIDER_POSITION: return {0, 60, 23};
    case IDC_SLIDER_VOLUME: return {0, 99, 50};
    default: return {-5, 5, 0};
    }
}

CBitmapSlider* MakeSlider(QWidget* pParent, int nChannel, int nActive, int nMin, int nMax, int nPos)
{
    auto* pSlider = new CBitmapSlider(pParent);
    pSlider->SetChannelImages(nChannel, nActive, true, SLIDER_KEY_FROM_PIXEL, 0, 0);
    pSlider->SetThumbImages(IDB_THUMB, IDB_THUMB, true, SLIDER_KEY_FROM_PIXEL, 0, 0);
    pSlider->ShowFocusRect(false, false);
    // The range is set before the position, so the position falls inside the new range.
    pSlider->SetSliderRange(nMin, nMax, false);
    pSlider->SetSliderPos(nPos);
    return pSlider;
}

QLabel* MakeLabel(QWidget* pParent, const QString& str, const QColor& ink, const QRect& rc, Qt::Alignment align)
{
    auto* pLabel = new QLabel(str, pParent);
    QPalette pal;
    // Labels take the skin palette's Base colour as their background and the given ink for text.
    pal.setColor(QPalette::Window, SkinPalette().color(QPalette::Base));
    pal.setColor(QPalette::WindowText, ink);
    pLabel->setPalette(pal);
    pLabel->setAutoFillBackground(true);
    pLabel->setFont(SheetFont(11));
    pLabel->setAlignment(align | Qt::AlignVCenter);
    pLabel->setGeometry(rc);
    return pLabel;
}

// The normal window as the viewer lays it out, with sample values in the labels and the graph.
QImage RenderWindow()
{
    // The window lives on the stack; every control below is parented to it and goes away with it.
    CBackdrop window(LoadSkinBitmap(IDB_BACKGROUND));
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::TransButton)) {
        if (pDef->nId == IDC_BUTTON_PAUSE || pDef->layout == WindowControlLayout::Hidden)
            continue;   // hidden in the normal window while stopped
        MakeTrans(&window, *pDef)->move(pDef->rcNormal.topLeft());
    }
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::SkinButton)) {
        CxSkinButton* pButton = MakeSkin(&window, *pDef);
        // Each skin button takes the size of its normal bitmap before it is moved to its place.
        pButton->resize(QImage(LoadSkinBitmap(pDef->nNormal)).size());
        pButton->move(pDef->rcNormal.topLeft());
        // The video tab is the only button shown checked.
        if (pDef->nId == IDC_BUTTON_VIDEOTAB)
            pButton->SetCheck(1);
    }
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::Slider)) {
        const SliderSample sample = SampleOf(*pDef);
        MakeSlider(&window, pDef->nNormal, pDef->nSelected, sample.nMin, sample.nMax, sample.nPos)
            ->move(pDef->rcNormal.topLeft());
    }
    // Sample times and speed, placed at the rectangles of the window's static controls.
    MakeLabel(&window, QStringLiteral("00:00:23"), Qt::white, FindWindowControl(IDC_STATIC_CURRENT)->rcNormal, Qt::AlignLeft);
    MakeLabel(&window, QStringLiteral("00:01:00"), Qt::white, FindWindowControl(IDC_STATIC_TOTAL)->rcNormal, Qt::AlignRight);
    MakeLabel(&window, QStringLiteral("62 Km/h"), Qt::red, FindWindowControl(IDC_STATIC_SPEED)->rcNormal, Qt::AlignLeft);

    auto* pGraph = new CGraphStatic(&window);
    pGraph->setGeometry(FindWindowControl(IDC_GRAPH)->rcNormal);
    pGraph->PreSubclassWindow();
    // Three traces (blue, yellow, red) of 60 points each, swinging around 150, 100 and 50.
    pGraph->SetRange(200, 50);
    pGraph->SetXStep(13);
    pGraph->ShowGrid(true);
    CGraphSeries* pX = pGraph->AddSeries(MakeColorRef(0, 0, 255), 1);
    CGraphSeries* pY = pGraph->AddSeries(MakeColorRef(255, 255, 0), 1);
    CGraphSeries* pZ = pGraph->AddSeries(MakeColorRef(255, 0, 0), 1);
    for (int i = 0; i < 60; ++i) {
        pGraph->AddPoint(pX, 150 + static_cast<int>(12 * std::sin(i * 0.45)));
        pGraph->AddPoint(pY, 100 + static_cast<int>(20 * std::sin(i * 0.21 + 1)));
        pGraph->AddPoint(pZ, 50 + static_cast<int>(8 * std::cos(i * 0.7)));
    }
    window.show();
    // show() comes before grab() so the whole widget tree is laid out and painted into the image.
    return window.grab().toImage();
}

// One control over the background crop it sits on, with setup applied.
QImage RenderOnBackground(const QPoint& ptHome, const QSize& size, const std::function<void(QWidget*)>& setup,
                          int nPad = 6)
{
    // Keep the crop inside the background; the control moves with it.
    const QImage bg = LoadSkinBitmap(IDB_BACKGROUND);
    // The crop reaches nPad pixels beyond the control on each side.
    QRect rcCrop(ptHome - QPoint(nPad, nPad), size + QSize(2 * nPad, 2 * nPad));
    // When the crop runs past the right or bottom edge, ptShift moves it back by the overshoot; it
    // is always zero or negative. With a background 975 wide and a crop right edge of 980, the
    // shift is −6 and the new right edge is 974.
    const QPoint ptShift(std::min(0, bg.width() - 1 - rcCrop.right()), std::min(0, bg.height() - 1 - rcCrop.bottom()));
    rcCrop.translate(ptShift);
    CBackdrop host(bg.copy(rcCrop));
    // The setup callback reads this property to place the control; subtracting the shift keeps the
    // control over the same background pixels, e.g. (6,6) becomes (12,6) after a −6 shift.
    host.setProperty("controlPos", QPoint(nPad, nPad) - ptShift);
    setup(&host);
    host.show();
    return host.grab().toImage();
}

// Lays out the sheet with a moving cursor and records each text and picture as a closure; Render
// paints them all once the final height is known.
class CSheet {
public:
    explicit CSheet(int nWidth) : m_nWidth(nWidth) {}

    void Heading(const QString& str, const QString& strNote = QString())
    {
        m_nY += 18;
        Text(QPoint(24, m_nY), str, kHeading, 20, true);
        m_nY += 28;
        if (!strNote.isEmpty()) {
            Text(QPoint(24, m_nY), strNote, kNote, 12, false);
            m_nY += 20;
        }
        m_nY += 6;
    }

    // Places a labelled picture in the current row, wrapping when the row is full.
    static int CellWidth(const QString& strLabel, int nCellW)
    {
        // A cell is at least nCellW wide and grows to fit its label plus 14 pixels.
        return std::max(nCellW, static_cast<int>(QFontMetrics(SheetFont(11)).horizontalAdvance(strLabel)) + 14);
    }

    // Starts a new row unless nWidth more fits in this one.
    void Room(int nWidth)
    {
        // A 16-pixel right margin; m_nWidth is the whole sheet's width.
        if (m_nX + nWidth > m_nWidth - 16)
            NewRow();
    }

    void Gap(int nWidth) { m_nX += nWidth; }

    void Cell(const QImage& img, const QString& strLabel, int nCellW)
    {
        nCellW = CellWidth(strLabel, nCellW);
        if (m_nX + nCellW > m_nWidth - 16)
            NewRow();
        Picture(QPoint(m_nX, m_nY), img);
        Text(QPoint(m_nX, m_nY + img.height() + 4), strLabel, kNote, 11, false);
        // The row height is the tallest picture plus 22 pixels for its label.
        m_nRowH = std::max(m_nRowH, img.height() + 22);
        m_nX += nCellW;
    }

    void NewRow()
    {
        // The cursor moves down only when the row holds something, so repeated NewRow calls add no
        // space.
        if (m_nRowH > 0)
            m_nY += m_nRowH + 10;
        m_nX = 24;
        m_nRowH = 0;
    }

    void Big(const QImage& img)
    {
        NewRow();
        Picture(QPoint(24, m_nY), img);
        m_nY += img.height() + 10;
    }

    QImage Render() const
    {
        // The height is where the cursor ended plus a 24-pixel bottom margin.
        QImage out(m_nWidth, m_nY + 24, QImage::Format_RGB32);
        out.fill(kSheet);
        QPainter p(&out);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        for (const auto& item : m_items)
            item(p);
        return out;
    }

private:
    void Text(const QPoint& pt, const QString& str, const QColor& ink, int px, bool bBold)
    {
        // Captures by value, plus this for m_nWidth, so the closure draws with the values it had
        // when it was recorded.
        m_items.push_back([=, this](QPainter& p) {
            p.setFont(SheetFont(px, bBold));
            p.setPen(ink);
            p.drawText(QRect(pt, QSize(m_nWidth, px + 6)), Qt::AlignLeft | Qt::AlignTop, str);
        });
    }
    void Picture(const QPoint& pt, const QImage& img)
    {
        m_items.push_back([=, this](QPainter& p) { p.drawImage(pt, img); });
    }

    int m_nWidth;
    int m_nX = 24;
    int m_nY = 8;
    int m_nRowH = 0;
    std::vector<std::function<void(QPainter&)>> m_items;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt350-skin-sheet OUT.png\n");
        return 2;
    }
    // An existing QT_QPA_PLATFORM setting is kept; otherwise drawing happens without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    CSheet sheet(1440);
    sheet.Heading(QStringLiteral("QT350 PC Viewer skin"),
                  QStringLiteral("The normal window (975 x 635) built from the real controls at their places, "
                                 "with sample labels and G-sensor traces."));
    sheet.Big(RenderWindow());

    sheet.Heading(QStringLiteral("Image buttons (CBitmapButtonTrans, key colour black)"),
                  QStringLiteral("normal / pressed / disabled, each drawn over the background where the button sits"));
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::TransButton)) {
        const WindowControl& def = *pDef;
        const QSize size = SkinBitmapSize(def.nNormal);
        const int nCellW = std::max(size.width() + 12, 64) + 6;
        const struct { const char* pszState; int nMode; } states[] = {{"normal", 0}, {"pressed", 1}, {"disabled", 2}};
        int nGroupW = 0;
        for (const auto& state : states)
            nGroupW += CSheet::CellWidth(state.nMode == 0 ? Caption(def) : QString::fromLatin1(state.pszState), nCellW);
        sheet.Room(nGroupW);
        for (const auto& state : states) {
            QImage img = RenderOnBackground(def.rcNormal.topLeft(), size, [&](QWidget* pHost) {
                CBitmapButtonTrans* pButton = MakeTrans(pHost, def);
                pButton->move(pHost->property("controlPos").toPoint());
                if (state.nMode == 1)
                    pButton->setDown(true);
                if (state.nMode == 2)
                    pButton->setEnabled(false);
            });
            const QString strLabel = state.nMode == 0 ? Caption(def) : QString::fromLatin1(state.pszState);
            sheet.Cell(img, strLabel, nCellW);
        }
        // Extra space between one button's group and the next.
        sheet.Gap(22);
    }
    sheet.NewRow();

    sheet.Heading(QStringLiteral("Skin buttons (CxSkinButton, check style)"),
                  QStringLiteral("unchecked / checked / pressed while unchecked / disabled; mute and rear flip "
                                 "draw a 3-D edge"));
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::SkinButton)) {
        const WindowControl& def = *pDef;
        const QSize size = SkinBitmapSize(def.nNormal);
        const int nCellW = std::max(size.width() + 12, 80) + 8;
        const char* states[] = {"unchecked", "checked", "pressed", "disabled"};
        for (int nMode = 0; nMode < 4; ++nMode) {
            QImage img = RenderOnBackground(def.rcNormal.topLeft(), size, [&](QWidget* pHost) {
                CxSkinButton* pButton = MakeSkin(pHost, def);
                pButton->setGeometry(QRect(pHost->property("controlPos").toPoint(), size));
                if (nMode == 1)
                    pButton->SetCheck(1);
                if (nMode == 2)
                    pButton->setDown(true);
                if (nMode == 3)
                    pButton->setEnabled(false);
            });
            sheet.Cell(img, nMode == 0 ? Caption(def) : QString::fromLatin1(states[nMode]),
                       nCellW);
        }
        sheet.NewRow();
    }

    sheet.Heading(QStringLiteral("Bitmap sliders (CBitmapSlider, keyed at pixel 0,0)"),
                  QStringLiteral("position, volume and brightness at their minimum, middle and maximum"));
    for (const WindowControl* pDef : ControlsOfKind(WindowControlKind::Slider)) {
        const SliderSample sample = SampleOf(*pDef);
        const QSize size = SkinBitmapSize(pDef->nNormal);
        const int nCellW = size.width() + 44;
        // Minimum, middle and maximum; volume 0..99 gives 0, 49 and 99.
        const int positions[] = {sample.nMin, (sample.nMin + sample.nMax) / 2, sample.nMax};
        for (int i = 0; i < 3; ++i) {
            QImage img = RenderOnBackground(pDef->rcNormal.topLeft(), size, [&](QWidget* pHost) {
                MakeSlider(pHost, pDef->nNormal, pDef->nSelected, sample.nMin, sample.nMax, positions[i])
                    ->move(pHost->property("controlPos").toPoint());
            }, 16);
            sheet.Cell(img, QStringLiteral("%1 = %2").arg(Caption(*pDef)).arg(positions[i]), nCellW);
        }
        sheet.NewRow();
    }

    sheet.Heading(QStringLiteral("Every bitmap as stored"),
                  QStringLiteral("id, size and role; pure black is the key colour, left unpainted by the "
                                 "image buttons and sliders"));
    for (const SkinBitmapInfo& info : SkinBitmapList()) {
        // The background is left out here and shown at half size on its own row below.
        if (info.nId == IDB_BACKGROUND)
            continue;
        const QImage img = LoadSkinBitmap(info.nId);
        const int nCellW = std::max(img.width() + 16, 150);
        sheet.Cell(img, QStringLiteral("%1  %2x%3").arg(info.nId).arg(info.nWidth).arg(info.nHeight), nCellW);
    }
    sheet.NewRow();
    {
        const QImage bg = LoadSkinBitmap(IDB_BACKGROUND);
        sheet.Cell(bg.scaled(bg.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                   QStringLiteral("421  975x635  window background (half size)"), 520);
        sheet.NewRow();
    }

    const QImage out = sheet.Render();
    // Exit code 1 when the PNG cannot be saved; 2 is kept for wrong usage.
    if (!out.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "qt350-skin-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
