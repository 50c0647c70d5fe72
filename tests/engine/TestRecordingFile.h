// A test recording written into the test data folder by the test that plays it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/TestRecording.h"

// Writes recording `name` into TestDataDir() and returns its path; a failed write fails the test.
inline std::string MakeTestRecording(const std::string& name, const STestRecording& options)
{
    const std::string path = TestDataDir() + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteTestRecording(path, options, &error)) << error;
    return path;
}
