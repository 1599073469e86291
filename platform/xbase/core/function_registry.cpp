#include "platform/xbase/core/function_registry.h"

#include <map>
#include <string>

#include "platform/base/ascii.h"

namespace kv::xb {

namespace {

std::string Key(std::string_view name) { return base::AsciiUpper(name); }

std::map<std::string, PublicFunction>& Registry() {
  static std::map<std::string, PublicFunction> registry;
  return registry;
}

std::map<std::string, ByteMapTest>& ByteMapTests() {
  static std::map<std::string, ByteMapTest> tests;
  return tests;
}

}  // namespace

void RegisterByteMapTest(std::string_view name, ByteMapTest test) { ByteMapTests()[Key(name)] = std::move(test); }

const ByteMapTest* FindByteMapTest(std::string_view name) {
  auto& tests = ByteMapTests();
  auto it = tests.find(Key(name));
  return it == tests.end() ? nullptr : &it->second;
}

void RegisterFunction(std::string_view name, PublicFunction fn) { Registry()[Key(name)] = std::move(fn); }

const PublicFunction* FindFunction(std::string_view name) {
  auto& registry = Registry();
  auto it = registry.find(Key(name));
  return it == registry.end() ? nullptr : &it->second;
}

}  // namespace kv::xb
