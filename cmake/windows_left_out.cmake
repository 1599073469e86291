# The test cases that do not run in the Windows build, each with its reason:
# list(APPEND KORVALT_WINDOWS_LEFT_OUT "program|gtest pattern|reason")
