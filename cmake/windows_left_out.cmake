# The test cases that do not run in the Windows build, each with its reason.
#   list(APPEND KORVALT_WINDOWS_LEFT_OUT "program|gtest pattern|reason")
#   list(APPEND KORVALT_WINDOWS_LEFT_OUT_FILES "test file|reason")
# Cases that cannot mean anything on Windows (links, FIFOs, permission bits,
# fork) are POSIX-only in their source instead, each marked there.

# GoogleTest's death tests start the test program anew on Windows, and the new
# run makes a fixture folder of its own: the parent never sees the child's work.
set(kDeathTestFolder "a death test's new run on Windows works in a fixture folder of its own")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|Cases/CloseDeferralTest.*|${kDeathTestFolder}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|Cases/CommitOrderTest.*Closed|${kDeathTestFolder}")

# A kill at a counted call runs in a forked child; the Windows build has no
# fork, and the sweeps' fixtures cannot yet be handed to a test program started
# anew. Their failure sweeps, the power cuts without a kill and the rest of
# these suites run on Windows.
set(kKillNeedsFork "a kill at a file call needs a forked child (POSIX only so far)")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|CommitTest.AKillAtAnyCallIsCompletedOrUndoneByTheNextOpen|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|CommitTest.APowerCutAtAnyCallOrAfterAKilledRunsRecoveryLeavesTheOldSetOrTheNew|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|CommitTest.ARecordIsActedOnOnlyWhenItIsOursAndItsFilesAreAsItLeftThem|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|*BatchCommitTest.AKillAtAnyCall*|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|*BatchCommitTest.APowerCutAtAnyCall*|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|*RewriteSweep.AKillAtEveryCall*|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|*RewriteSweep.APowerCutAtEveryCall*|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|JobSweep.AKillAtEveryCall*|${kKillNeedsFork}")
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|*JobPowerCut.AtEveryCall*|${kKillNeedsFork}")

# The case's before-and-after look at the folder cannot read a file another
# program holds without sharing; RecordLockedByAnotherProgram (the holder
# sharing the file) is the index in use there.
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_engine_tests|*IndexThatCannotBeOpened.KeepsTheWholeTableAsItWas/LockedByAnotherProgram|the fixture's look at the folder cannot read a file held without sharing")

# Every case measures a forked child under an address-space limit (setrlimit).
list(APPEND KORVALT_WINDOWS_LEFT_OUT_FILES "platform/xbase/dbf/memo_limits_test.cpp|memory limits of a forked child (setrlimit): POSIX only")

# Writing new contents over the originals (where a folder refuses new files)
# opens each original anew, which Windows refuses while the table holds it;
# that way is not yet taken through the table's own descriptor there.
list(APPEND KORVALT_WINDOWS_LEFT_OUT "kv_base_tests|CommitTest.AFolderThatRefusesNewFilesGetsTheContentsWrittenOverWithTheOldKept|writing over an original opens it anew, which Windows refuses while it is held")
