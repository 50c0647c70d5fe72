# OpenCV core, imgproc and imgcodecs from Debian's -dev packages (which ship no CMake config
# without the whole libopencv-dev set). OpenCV::Core is what the program links (pictures in
# memory, drawing); OpenCV::ImgCodecs, which loads dozens of image and geodata libraries at
# start, is for the tests that read the program's stills back.
find_path(QT350_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(QT350_OPENCV_CORE opencv_core REQUIRED)
find_library(QT350_OPENCV_IMGPROC opencv_imgproc REQUIRED)
find_library(QT350_OPENCV_IMGCODECS opencv_imgcodecs REQUIRED)
add_library(OpenCV::Core INTERFACE IMPORTED)
target_include_directories(OpenCV::Core INTERFACE ${QT350_OPENCV_INCLUDE_DIR})
target_link_libraries(OpenCV::Core INTERFACE ${QT350_OPENCV_IMGPROC} ${QT350_OPENCV_CORE})
add_library(OpenCV::ImgCodecs INTERFACE IMPORTED)
target_link_libraries(OpenCV::ImgCodecs INTERFACE OpenCV::Core ${QT350_OPENCV_IMGCODECS})
