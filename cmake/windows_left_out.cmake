# The test cases that do not run in the Windows build, each with its reason.
#   list(APPEND KORVALT_WINDOWS_LEFT_OUT "program|gtest pattern|reason")
#   list(APPEND KORVALT_WINDOWS_LEFT_OUT_FILES "test file|reason")
# Cases that cannot mean anything on Windows (links, FIFOs, permission bits,
# fork) are POSIX-only in their source instead, each marked there.

set(kCommitWait "the commit's Windows semantics (close, rename, reopen) come with the rework of the commit")
list(APPEND KORVALT_WINDOWS_LEFT_OUT_FILES "platform/base/table_commit_test.cpp|${kCommitWait}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT_FILES "engine/table_rewrite_test.cpp|${kCommitWait}")
