#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"

template <typename Value>
std::string BytesOf(const Value& value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

// One session library, as a test wants it. Its address serves as its module handle.
struct FakeSessionProvider {
  using Answers = std::map<DWORD, std::string>;  // by info class; a query for any other class fails

  // A block that must come back to this provider's free function.
  void* Lend(const std::string& bytes) {
    // What follows the answer is no NUL, for a reader that relies on one.
    std::vector<char> block(bytes.begin(), bytes.end());
    block.insert(block.end(), 8, '#');
    void* address = block.data();
    lent[address] = std::move(block);
    return address;
  }

  int loads = 0;
  std::map<std::string, void*> exports;
  Answers narrow;
  Answers wide;
  bool withholdsBuffer = false;
  std::map<void*, std::vector<char>> lent;
};

// Puts two fake libraries in the place of the real ones. It writes to the registry, so its suites are Serial.
class FakeSessionApi : public testing::Test {
 protected:
  static constexpr DWORD kSessionIdClass = 4;
  static constexpr DWORD kClientNameClass = 10;
  static constexpr DWORD kProtocolClass = 16;

  static inline FakeSessionProvider kp;
  static inline FakeSessionProvider wts;

  FakeSessionApi() {
    installKey.SetText(L"Location", L"C:\\Product\\");
    Export<kp>("KP");
    Export<wts>("WTS");
  }

  ~FakeSessionApi() override {
    EXPECT_THAT(kp.lent, testing::IsEmpty());
    EXPECT_THAT(wts.lent, testing::IsEmpty());
  }

 private:
  template <FakeSessionProvider& provider, FakeSessionProvider::Answers FakeSessionProvider::*answers>
  static BOOL WINAPI Query(HANDLE server, DWORD session, DWORD infoClass, void** buffer, DWORD* bytes) {
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(session, 0xFFFFFFFF);
    EXPECT_NE(infoClass, 0xFFFFFFFF);
    const auto answer = (provider.*answers).find(infoClass);
    if (answer == (provider.*answers).end()) return FALSE;
    *buffer = provider.withholdsBuffer ? nullptr : provider.Lend(answer->second);
    *bytes = answer->second.size();
    return TRUE;
  }

  template <FakeSessionProvider& provider>
  static void WINAPI Free(void* buffer) {
    EXPECT_EQ(provider.lent.erase(buffer), 1u) << "not this provider's buffer";
  }

  template <FakeSessionProvider& provider>
  static void Export(const std::string& prefix) {
    provider.exports = {
        {prefix + "QuerySessionInformationA", reinterpret_cast<void*>(&Query<provider, &FakeSessionProvider::narrow>)},
        {prefix + "QuerySessionInformationW", reinterpret_cast<void*>(&Query<provider, &FakeSessionProvider::wide>)},
        {prefix + "FreeMemory", reinterpret_cast<void*>(&Free<provider>)},
    };
  }

  static HMODULE Load(decltype(&LoadLibraryA), const char* path) {
    FakeSessionProvider* provider = nullptr;
    if (_stricmp(path, "C:\\Product\\System32\\kpapi.dll") == 0) provider = &kp;
    if (_stricmp(path, "C:\\Windows\\System32\\Wtsapi32.dll") == 0) provider = &wts;
    if (provider) ++provider->loads;
    return reinterpret_cast<HMODULE>(provider);
  }

  static FARPROC Find(decltype(&GetProcAddress) original, HMODULE module, const char* name) {
    for (FakeSessionProvider* provider : {&kp, &wts}) {
      if (module == reinterpret_cast<HMODULE>(provider)) return reinterpret_cast<FARPROC>(provider->exports[name]);
    }
    return original(module, name);
  }

  sim::RegistryKey installKey{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install"};
  sim::ImportReplacement loading = REPLACE_IMPORT(sim::ThisProgram(), LoadLibraryA, &Load);
  sim::ImportReplacement finding = REPLACE_IMPORT(sim::ThisProgram(), GetProcAddress, &Find);
};
