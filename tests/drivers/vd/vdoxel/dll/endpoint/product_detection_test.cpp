#include "drivers/vd/vdoxel/dll/endpoint/product_detection.h"

#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"

namespace {

using ProductDetectionSerial = FakeSessionApi;

TEST_F(ProductDetectionSerial, NeedsAReadableVersionAndTheRightProtocol) {
  EXPECT_FALSE(IsProductInstalled());

  const struct {
    const wchar_t* valueName;
    size_t versionLength;
    uint16_t protocol;
    bool installed, productSession, ovtSession;
  } cases[] = {
      {L"ProductVersion", 3, 0, true, false, false}, {L"ProductVersion", 3, 2, true, true, false},
      {L"ProductVersion", 49, 1, true, true, true},  {L"ProductVersion", 50, 1, false, false, false},
      {L"Other", 3, 1, false, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    sim::RegistryKey product(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Varnel");
    product.SetText(test.valueName, std::wstring(test.versionLength, L'1'));
    wts.narrow[kProtocolClass] = BytesOf(test.protocol);
    EXPECT_EQ(IsProductInstalled(), test.installed);
    EXPECT_EQ(IsProductSession(), test.productSession);
    EXPECT_EQ(InProductSession(), test.productSession);
    EXPECT_EQ(IsOvtSession(), test.ovtSession);
  }
}

}  // namespace
