// The error report's chain of calls on Windows.
#include <QtTest>

#include <string>

#include "shell/error_report.h"

namespace {

[[gnu::noinline]] std::string ChainFromHere() {
  std::string chain = kv::CallChain();
  asm volatile("");  // not a tail call: this frame stays on the stack
  return chain;
}

}  // namespace

class StackWalkWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void NamesTheCallers();
};

void StackWalkWindowsTest::NamesTheCallers() {
  const std::string chain = ChainFromHere();
  QVERIFY2(chain.rfind("Called from ", 0) == 0, chain.c_str());
  // The first frame is the caller of CallChain, named from the program file.
  const std::string first = chain.substr(0, chain.find('\n'));
  QVERIFY2(first.find("ChainFromHere") != std::string::npos, chain.c_str());
  QVERIFY2(chain.find("StackWalkWindowsTest::NamesTheCallers") != std::string::npos, chain.c_str());
}

QTEST_MAIN(StackWalkWindowsTest)
#include "stack_walk_windows_test.moc"
