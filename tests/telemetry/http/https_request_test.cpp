// Requests through the real WinHTTP and real TLS, against the loopback server.

#include <windows.h>

#include <wincrypt.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/https_server.h"
#include "telemetry/http/network_utils.h"
#include "tests/support/trace_capture.h"

namespace {

using sim::HttpsAnswer;
using sim::HttpsServer;
using sim::ImportReplacement;
using sim::ThisProgram;
using testing::_;
using testing::Contains;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;
using Texts = std::vector<std::string>;

constexpr size_t kMebibyte = 1024 * 1024;
const std::string kNoBody = "the response has no usable body";
const std::string kNoLocation = "no answer to the location request";
const auto kUnknownLocation = FieldsAre("", "", "", "");

#define FAILING(function)                                                                 \
  [] {                                                                                    \
    return REPLACE_IMPORT(ThisProgram(), function, [](auto original, auto... arguments) { \
      SetLastError(12004);                                                                \
      return decltype(original(arguments...)){};                                          \
    });                                                                                   \
  }

ImportReplacement AnnounceBytes(DWORD count) {
  return REPLACE_IMPORT(ThisProgram(), WinHttpQueryDataAvailable, [count](auto, HINTERNET, DWORD* available) {
    *available = count;
    return TRUE;
  });
}

// Every test also checks that each handle is closed, the newest first, and that no trace shows the key.
class HttpsRequestSerial : public testing::Test {
 protected:
  void SetUp() override {
    trace.onMessage = [this](const sim::TraceRecord& record) {
      EXPECT_EQ(record.text.find(server.FunctionKey()), std::string::npos);
    };
  }
  void TearDown() override { EXPECT_THAT(openHandles, IsEmpty()); }

  HINTERNET Opened(HINTERNET handle) {
    if (handle) openHandles.push_back(handle);
    return handle;
  }

  // The body that MakeApiCall gives for `answer`.
  std::optional<std::string> Get(const HttpsAnswer& answer) {
    server.SetAnswer("/page", answer);
    trace.Clear();
    std::string response = "untouched";
    if (utils.MakeApiCall(L"localhost", L"/page", L"GET", {L"a: b"}, 443, false, nullptr, &response)) return response;
    EXPECT_EQ(response, "untouched");
    return std::nullopt;
  }

  TraceCapture trace;
  HttpsServer server{ThisProgram()};
  NetworkUtils utils{0};
  std::vector<HINTERNET> openHandles;
  std::vector<ImportReplacement> handleWatch{
      REPLACE_IMPORT(ThisProgram(), WinHttpOpen,
                     [this](auto original, auto... all) { return Opened(original(all...)); }),
      REPLACE_IMPORT(ThisProgram(), WinHttpConnect,
                     [this](auto original, auto... all) { return Opened(original(all...)); }),
      REPLACE_IMPORT(ThisProgram(), WinHttpOpenRequest,
                     [this](auto original, auto... all) { return Opened(original(all...)); }),
      REPLACE_IMPORT(ThisProgram(), WinHttpCloseHandle, [this](auto original, HINTERNET handle) {
        EXPECT_EQ(handle, openHandles.back());
        openHandles.pop_back();
        return original(handle);
      })};
};

TEST_F(HttpsRequestSerial, FetchesAddressLocationAndLatency) {
  EXPECT_EQ(utils.FetchPublicIp(), "203.0.113.7");
  EXPECT_THAT(utils.FetchLocation(), FieldsAre("Switzerland", "Z\xC3\xBCrich", "Example Networks", "203.0.113.7"));
  server.SetAnswer(server.kProbePath, {.delayMs = 500});
  EXPECT_NE(utils.MeasureBeaconLatency(), 0u);
  EXPECT_THAT(trace.Records(), IsEmpty());

  const auto withoutKey = Not(Contains(StartsWith("x-functions-key")));
  const auto requests = server.Requests();
  ASSERT_THAT(requests,
              ElementsAre(FieldsAre("GET", "/api/locateip", withoutKey), FieldsAre("GET", "/api/locategeo", _),
                          FieldsAre("HEAD", "/Windows/69613494-200d-4100-aa3e-c5d8cde5751a", withoutKey)));
  EXPECT_THAT(requests[0].headers, IsSupersetOf({"source: pln-windows", "User-Agent: Helper to make API calls"}));
  EXPECT_THAT(requests[1].headers, Contains("x-functions-key: " + server.FunctionKey()));
}

TEST_F(HttpsRequestSerial, UsesTheAutomaticProxyAndTwoSecondsForEachPhase) {
  std::vector<int> seen;
  const auto open =
      REPLACE_IMPORT(ThisProgram(), WinHttpOpen, [&](auto original, auto agent, DWORD access, auto... rest) {
        seen.push_back(access);
        return original(agent, access, rest...);
      });
  const auto timeouts = REPLACE_IMPORT(ThisProgram(), WinHttpSetTimeouts, [&](auto original, auto request, auto... ms) {
    seen.insert(seen.end(), {ms...});
    return original(request, ms...);
  });
  const auto options = REPLACE_IMPORT(ThisProgram(), WinHttpSetOption,
                                      [&](auto original, auto request, DWORD option, void* value, DWORD size) {
                                        EXPECT_EQ(option, DWORD{WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT});
                                        seen.push_back(*static_cast<int*>(value));
                                        return original(request, option, value, size);
                                      });
  EXPECT_EQ(Get({.body = "x"}), "x");
  EXPECT_THAT(seen, ElementsAre(4, 2000, 2000, 2000, 2000, 2000));
}

TEST_F(HttpsRequestSerial, OnlyARequestWithoutTheKeyFollowsARedirect) {
  server.SetAnswer("/moved", {.body = R"({"countryName":"a","cityName":"b","isp":"c","publicIPv4":"d"})"});
  for (const char* path : {server.kLocationPath, server.kAddressPath}) {
    server.SetAnswer(path, {.status = 302, .redirectTo = "/moved"});
  }
  EXPECT_THAT(utils.FetchLocation(), kUnknownLocation);
  EXPECT_THAT(trace.Errors(), ElementsAre("the server answered with status 302", kNoLocation));
  EXPECT_THAT(server.Requests(), ElementsAre(FieldsAre("GET", "/api/locategeo", _)));

  EXPECT_EQ(utils.FetchPublicIp(), "d");
  server.Settings().SetText(L"LocationServiceFunctionKey", L"");
  EXPECT_THAT(NetworkUtils(0).FetchLocation(), FieldsAre("a", "b", "c", "d"));
}

TEST_F(HttpsRequestSerial, TheKeyIsNotSentWhenRedirectsCannotBeSwitchedOff) {
  const auto refusal =
      REPLACE_IMPORT(ThisProgram(), WinHttpSetOption, [](auto original, auto request, DWORD option, auto... value) {
        SetLastError(12004);
        return option == WINHTTP_OPTION_DISABLE_FEATURE ? FALSE : original(request, option, value...);
      });
  EXPECT_THAT(utils.FetchLocation(), kUnknownLocation);
  EXPECT_THAT(trace.Errors(), ElementsAre("cannot switch redirects off: error 12004", kNoLocation));
  EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(HttpsRequestSerial, CertificateForAnotherNameIsRefused) {
  server.Settings().SetText(L"LocationServiceHost", L"127.0.0.1");
  EXPECT_EQ(NetworkUtils(0).FetchPublicIp(), "");
  EXPECT_THAT(trace.Errors(), Contains(StartsWith("cannot send the request")));
  EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST(HttpsCertificateSerial, UntrustedServerGetsNoRequest) {
  TraceCapture trace;
  HttpsServer server(ThisProgram(), HttpsServer::Certificate::Untrusted);
  NetworkUtils utils(0);
  EXPECT_EQ(utils.FetchPublicIp(), "");
  EXPECT_THAT(utils.FetchLocation(), kUnknownLocation);
  EXPECT_EQ(utils.MeasureBeaconLatency(), 0u);

  const std::string refused = "cannot send the request: error 12157";
  EXPECT_THAT(trace.Errors(), ElementsAre(refused, refused, kNoLocation, refused));
  EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST(HttpsCertificateSerial, TrustEndsWithTheServer) {
  const auto isTrusted = [] {
    const HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    const CERT_CONTEXT* found =
        CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, L"localhost", nullptr);
    CertFreeCertificateContext(found);
    CertCloseStore(root, 0);
    return found != nullptr;
  };
  {
    const HttpsServer server(ThisProgram());
    EXPECT_TRUE(isTrusted());
  }
  EXPECT_FALSE(isTrusted());
}

TEST_F(HttpsRequestSerial, OnlyStatus200Counts) {
  EXPECT_EQ(Get({.status = 200}), "");
  EXPECT_EQ(Get({.status = 204}), std::nullopt);
  EXPECT_THAT(trace.Errors(), ElementsAre("the server answered with status 204"));

  trace.Clear();
  server.SetAnswer(HttpsServer::kAddressPath, {.status = 500, .body = R"({"publicIPv4":"203.0.113.9"})"});
  server.SetAnswer(HttpsServer::kProbePath, {.status = 404, .delayMs = 12});
  server.Settings().SetText(L"LocationServiceFunctionKey", L"wrong");
  NetworkUtils refused(0);
  EXPECT_EQ(refused.FetchPublicIp(), "");
  EXPECT_THAT(refused.FetchLocation(), kUnknownLocation);
  EXPECT_EQ(refused.MeasureBeaconLatency(), 0u);
  EXPECT_THAT(trace.Errors(), ElementsAre("the server answered with status 500", "the server answered with status 401",
                                          kNoLocation, "the server answered with status 404"));
}

TEST_F(HttpsRequestSerial, CutConnectionGivesNoAddress) {
  const std::string body = R"({"publicIPv4":"203.0.113.9"})";
  server.SetAnswer(HttpsServer::kAddressPath, {.body = body, .cut = HttpsAnswer::Cut::BeforeHeaders});
  EXPECT_EQ(utils.FetchPublicIp(), "");
  EXPECT_THAT(trace.Errors(), ElementsAre("cannot receive the response: error 12152",
                                          "WinHTTP error 12152: 12152, The server response could not be parsed."));

  trace.Clear();
  server.SetAnswer(HttpsServer::kAddressPath, {.body = body, .cut = HttpsAnswer::Cut::InBody});
  EXPECT_EQ(utils.FetchPublicIp(), "");
  // Wine takes the cut for the end of the body.
  EXPECT_THAT(trace.Errors(), ElementsAre(R"(unexpected answer to the address request: {"publicIPv4":)"));
}

TEST_F(HttpsRequestSerial, UnexpectedBodyIsTracedAndGivesNothing) {
  for (const std::string body : {"<html>", "null", "[]", "{}", R"({"publicIPv4":7})", R"({"publicIPv4":"a"} // b)"}) {
    SCOPED_TRACE(body);
    trace.Clear();
    server.SetAnswer(HttpsServer::kAddressPath, {.body = body});
    EXPECT_EQ(utils.FetchPublicIp(), "");
    EXPECT_THAT(trace.Errors(), ElementsAre("unexpected answer to the address request: " + body));
  }
  for (const std::string body : {"{", "null", R"({"countryName":"a","cityName":"b","isp":3,"publicIPv4":"d"})",
                                 R"({"countryName":"a","cityName":"b","isp":"c"})"}) {
    SCOPED_TRACE(body);
    trace.Clear();
    server.SetAnswer(HttpsServer::kLocationPath, {.body = body});
    EXPECT_THAT(utils.FetchLocation(), kUnknownLocation);
    EXPECT_THAT(trace.Errors(), ElementsAre("unexpected answer to the location request: " + body));
  }

  trace.Clear();
  server.SetAnswer(HttpsServer::kAddressPath, {});
  server.SetAnswer(HttpsServer::kLocationPath, {});
  EXPECT_EQ(utils.FetchPublicIp(), "");
  EXPECT_THAT(utils.FetchLocation(), kUnknownLocation);
  EXPECT_THAT(trace.Errors(), ElementsAre(kNoLocation));
}

TEST_F(HttpsRequestSerial, BodyMayBeOneMebibyteAndNoMore) {
  std::string body("\0\r\n", 3);
  while (body.size() < kMebibyte) body += std::to_string(body.size());
  body.resize(kMebibyte);
  EXPECT_TRUE(Get({.body = body}) == body);

  EXPECT_FALSE(Get({.body = body + 'x'}));
  EXPECT_THAT(trace.Infos(), ElementsAre("the body is longer than 1048576 bytes"));
  EXPECT_THAT(trace.Errors(), ElementsAre(kNoBody));
}

TEST_F(HttpsRequestSerial, BodyThatTricklesInForMoreThanTenSecondsIsNoBody) {
  const auto oneByteAtATime =
      REPLACE_IMPORT(ThisProgram(), WinHttpQueryDataAvailable, [](auto original, HINTERNET request, DWORD* available) {
        const BOOL result = original(request, available);
        *available = std::min<DWORD>(*available, 1);
        return result;
      });
  const auto aSecondEach =
      REPLACE_IMPORT(ThisProgram(), GetTickCount64, [now = 0ULL](auto) mutable { return now += 1000; });
  EXPECT_EQ(Get({.body = "0123456789"}), "0123456789");
  EXPECT_EQ(Get({.body = "0123456789A"}), std::nullopt);
}

TEST_F(HttpsRequestSerial, EachFailingStepIsTracedAndEndsTheCall) {
  const struct {
    std::function<ImportReplacement()> fault;
    Texts errors;
    Texts infos{};
  } cases[] = {
      {FAILING(WinHttpOpen), {"cannot open a session: error 12004"}},
      {FAILING(WinHttpConnect), {"cannot open a connection: error 12004"}},
      {FAILING(WinHttpOpenRequest), {"cannot open a request: error 12004"}},
      {FAILING(WinHttpAddRequestHeaders), {"cannot add a header: error 12004"}},
      {FAILING(WinHttpSetTimeouts), {"cannot set the time-outs: error 12004"}},
      {FAILING(WinHttpSetOption), {"cannot set the time-outs: error 12004"}},
      {FAILING(WinHttpSendRequest), {"cannot send the request: error 12004"}},
      {FAILING(WinHttpQueryHeaders), {"the server answered with status 0"}},
      {FAILING(WinHttpQueryDataAvailable), {kNoBody}, {"cannot ask for more of the body: error 12004"}},
      {FAILING(WinHttpReadData), {kNoBody}, {"cannot read the body: error 12004"}},
      {[] {
         return REPLACE_IMPORT(
             ThisProgram(), WinHttpQueryHeaders,
             [](auto original, auto request, auto what, auto name, auto value, DWORD* size, auto index) {
               original(request, what, name, value, size, index);
               *size = 2;
               SetLastError(13);
               return TRUE;
             });
       },
       {"the status code has an unexpected size: error 13", "the server answered with status 0"}},
      {[] { return AnnounceBytes(9); }, {kNoBody}, {"none of the 9 bytes announced could be read"}},
      {[] { return AnnounceBytes(0xFFFFFFFF); }, {kNoBody}, {"the body is longer than 1048576 bytes"}},
      {[] { return REPLACE_IMPORT(ThisProgram(), WinHttpReadData, [](auto...) -> BOOL { throw std::bad_alloc(); }); },
       {"the request failed: std::bad_alloc"}},
  };
  for (const auto& [fault, errors, infos] : cases) {
    SCOPED_TRACE(testing::PrintToString(errors) + testing::PrintToString(infos));
    const ImportReplacement replacement = fault();
    EXPECT_EQ(Get({.body = "text"}), std::nullopt);
    EXPECT_EQ(trace.Errors(), errors);
    EXPECT_EQ(trace.Infos(), infos);
  }
}

TEST_F(HttpsRequestSerial, NoMemoryForTheBufferIsNoBody) {
  const auto announced = AnnounceBytes(54320);
  const auto noMemory = REPLACE_IMPORT(
      ThisProgram(), malloc, [](auto original, size_t size) { return size == 54321 ? nullptr : original(size); });
  EXPECT_EQ(Get({.body = "text"}), std::nullopt);
  EXPECT_THAT(trace.Infos(), ElementsAre("no memory for the body"));
}

TEST_F(HttpsRequestSerial, LatencyIsTheCountsBetweenSendingAndTheAnswer) {
  const struct {
    int64_t frequency, start, end;
    uint64_t latency;
    Texts errors{};
  } cases[] = {
      {10'000'000, 500, 12'845, 1},
      {1'999, 5'000'000'000, 5'000'000'300, 300},
      {1'000, 0, 6'000'000'000, 6'000'000'000},
      {999, 0, 300, 0, {"no latency: the performance counter has no usable frequency"}},
      {0, 0, 300, 0, {"no latency: the performance counter has no usable frequency"}},
      {1'000, 300, -1, 0, {"no latency: the performance counter ran backwards"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.frequency);
    trace.Clear();
    const auto frequency = REPLACE_IMPORT(ThisProgram(), QueryPerformanceFrequency, [&](auto, LARGE_INTEGER* value) {
      value->QuadPart = row.frequency;
      return TRUE;
    });
    const auto counter =
        REPLACE_IMPORT(ThisProgram(), QueryPerformanceCounter, [&, calls = 0](auto, LARGE_INTEGER* value) mutable {
          value->QuadPart = calls++ == 0 ? row.start : row.end;
          return TRUE;
        });
    uint64_t latency = 77;
    EXPECT_TRUE(utils.MakeApiCall(L"localhost", L"/api/locateip", L"HEAD", {}, 443, true, &latency, nullptr));
    EXPECT_EQ(latency, row.latency);
    EXPECT_EQ(trace.Errors(), row.errors);
  }
}

// Wine sends neither of these notifications to a synchronous request.
TEST_F(HttpsRequestSerial, StatusCallbackTracesFailuresAndLetsNoExceptionOut) {
  std::vector<WINHTTP_STATUS_CALLBACK> callbacks;
  const auto watch = REPLACE_IMPORT(ThisProgram(), WinHttpSetStatusCallback,
                                    [&](auto original, auto request, auto installed, DWORD mask, auto reserved) {
                                      EXPECT_EQ(mask, 0xFFFFFFFF);
                                      callbacks.push_back(installed);
                                      return original(request, installed, mask, reserved);
                                    });
  ASSERT_EQ(Get({}), "");

  ASSERT_THAT(callbacks, ElementsAre(testing::NotNull(), nullptr));
  const WINHTTP_STATUS_CALLBACK callback = callbacks.front();

  DWORD flags = 0x6;
  callback(nullptr, 0, 0x10000, &flags, sizeof flags);
  callback(nullptr, 0, 0x200000, nullptr, 0);
  {
    const auto noMemoryOnce = REPLACE_IMPORT(ThisProgram(), malloc, [calls = 0](auto original, size_t size) mutable {
      return calls++ == 0 ? nullptr : original(size);
    });
    callback(nullptr, 0, 0x10000, &flags, sizeof flags);
  }
  EXPECT_THAT(trace.Errors(),
              ElementsAre("no secure connection: SSL certificate is invalid.SSL certificate was revoked.",
                          "WinHTTP reports a request error", "the status callback failed: std::bad_alloc"));
}

TEST(WinHttpErrorTexts, NameKnownCodesAndFlagsOnly) {
  EXPECT_EQ(NetworkUtils::GetWinHttpErrorText(12002), "12002, The request has timed out.");
  EXPECT_EQ(NetworkUtils::GetWinHttpErrorText(12003), "12003, Unknown error.");
  EXPECT_EQ(NetworkUtils::GetCertificateErrorText(0x40), "");
  EXPECT_EQ(NetworkUtils::GetCertificateErrorText(0x80000002),
            "SSL certificate is invalid.The application experienced an internal error loading the SSL libraries.");
}

}  // namespace
