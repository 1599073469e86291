// The program file's own icon: S96, the first icon group of korvalt.exe, with
// its 32 x 32 and 24 x 24 images.
#include <windows.h>

#include <QtTest>

#include <QDir>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

BOOL CALLBACK NoteName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR data) {
  auto* names = reinterpret_cast<std::vector<QString>*>(data);
  names->push_back(IS_INTRESOURCE(name) ? QString("#%1").arg(reinterpret_cast<quintptr>(name))
                                        : QString::fromWCharArray(name));
  return TRUE;
}

}  // namespace

class ProgramIconWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void FirstIconIsS96();
};

void ProgramIconWindowsTest::FirstIconIsS96() {
  const QString program = QDir::toNativeSeparators(QString::fromUtf8(KORVALT_PROGRAM));
  HMODULE file = LoadLibraryExW(reinterpret_cast<const wchar_t*>(program.utf16()), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  QVERIFY2(file != nullptr, qPrintable(program));
  std::vector<QString> names;
  EnumResourceNamesW(file, RT_GROUP_ICON, NoteName, reinterpret_cast<LONG_PTR>(&names));
  QVERIFY(!names.empty());
  QCOMPARE(names.front(), QString("S96"));
  // Its images: the sizes the window kit's buttons and the desktop take from it.
  HRSRC group = FindResourceW(file, L"S96", RT_GROUP_ICON);
  QVERIFY(group != nullptr);
  const auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(file, group)));
  QVERIFY(dir != nullptr);
  const int count = dir[4] | (dir[5] << 8);
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) widths.push_back(dir[6 + i * 14]);
  std::sort(widths.begin(), widths.end());
  QCOMPARE(widths, (std::vector<int>{24, 32}));
  FreeLibrary(file);
}

QTEST_MAIN(ProgramIconWindowsTest)
#include "program_icon_windows_test.moc"
