// The job values read back from the user's printer key: what the UI driver stored at the start of the
// document reaches the settings block, and a missing output method falls back to the model's and is kept.
#include "pjl/pjl_header_user_values.h"
#include "pjl_fixture.h"

namespace {

using qv::render::JobUserAuthValues;

// Plants values in a real key under HKEY_CURRENT_USER, runs the readers on that key and checks the
// job's settings block, its interim record and its job id; one test goes on to the header lines
// written from them. The key wrapper opens or creates its path and closes the handle at the end,
// but it deletes nothing, so values outlive a test. Each test therefore has a path of its own, and
// a new test needs another.
struct Key {
  HKEY key = nullptr;
  DWORD disposition = 0;
  explicit Key(const char16_t *path) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
  }
  ~Key() { RegCloseKey(key); }
  void set(const char16_t *name, DWORD type, const void *data, DWORD size) {
    EXPECT_EQ(RegSetValueExW(key, reinterpret_cast<LPCWSTR>(name), 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
  }
  void set_dword(const char16_t *name, DWORD v) { set(name, REG_DWORD, &v, sizeof v); }
  bool dword(const char16_t *name, DWORD *v) {
    DWORD size = sizeof *v, type = 0;
    return RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type, reinterpret_cast<BYTE *>(v), &size) ==
           ERROR_SUCCESS;
  }
};

TEST(JobUserValues, OutputMethodFromTheKeyOrTheModelDefault) {
  Key key(u"Software\\QV\\Drv\\P1\\OutputMethod");
  pjltest::Job job;
  job.job.job_retention_default = 2;
  qv::render::ReadJobOutputMethod(job.job, key.key, true);  // a new key: the default, stored
  EXPECT_EQ(job.settings.nOutputMethod, 2);
  // Reading the key back shows that the fallback was written to the registry as well as to the
  // settings block.
  DWORD stored = 0;
  ASSERT_TRUE(key.dword(u"OutputMethodValue", &stored));
  EXPECT_EQ(stored, 2u);

  key.set_dword(u"OutputMethodValue", 0x103);  // only the low byte counts
  // The model's default is still 2 here, so a result of 3 (0x103 without its upper bytes) can have
  // come from the key alone.
  qv::render::ReadJobOutputMethod(job.job, key.key, false);
  EXPECT_EQ(job.settings.nOutputMethod, 3);
}

TEST(JobUserValues, AuthenticationValuesReachTheHeader) {
  Key key(u"Software\\QV\\Drv\\P2");
  JobUserAuthValues values{};
  values.nUserType = 1;
  pjltest::SetWide(values.szUserName, u"carol\r\n@PJL");
  // The password is copied without a terminator; its length travels separately in nUserPassLen, so
  // the two must be changed together.
  std::memcpy(values.UserPass, "pw1", 3);
  values.nUserPassLen = 3;
  pjltest::SetWide(values.szDepartmentName, u"R&D");
  key.set_dword(u"UserAuthSet", 1);
  key.set(u"UserAuth", REG_BINARY, &values, sizeof values);
  // The fill differs from the zeros the job's record starts with, so the later comparison fails if
  // nothing was copied.
  std::vector<BYTE> interim(qv::render::kInterimRecordBytes, 0x5A);
  key.set(u"UserAuth_MiddleServer", REG_BINARY, interim.data(), static_cast<DWORD>(interim.size()));
  key.set(u"DriverJobId", REG_BINARY, "001122334455-20261215062500", 27);

  pjltest::Job job;
  std::vector<BYTE> record(qv::render::kInterimRecordBytes, 0);
  job.job.interim_record = record.data();
  qv::render::ReadJobUserAuthValues(job.job, key.key);
  EXPECT_EQ(job.settings.nUserType, 1);
  // The settings block keeps the name exactly as stored, line break included. Cleaning happens
  // when the header is written: there CR and LF each become a blank, so the name cannot begin a
  // PJL line of its own.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(job.settings.szUserName)), u"carol\r\n@PJL");
  EXPECT_EQ(job.settings.nUserPassLen, 3);
  EXPECT_EQ(record, interim);
  EXPECT_EQ(job.job.driver_job_id, "001122334455-2026121506250");  // 26 characters at most

  job.model->UserAuthentication_M = 1;
  job.job.facts.user_authentication = "DevUserAuthentic_Engin";
  job.job.facts.has_storage = true;
  qv::render::WritePjlJobHeader(job.job);
  std::vector<std::string> lines = pjltest::Lines(job.out());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET JOBID=\"001122334455-2026121506250\""), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET AUTHUSER=\"carol  @PJL\""), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "@PJL SET AUTHPASSWORD=\"pw1\""), lines.end());
}

// The stored record says user type 1 and the block says 2. With no UserAuthSet in the key the 2
// has to survive, and with no DriverJobId the job id stays empty.
TEST(JobUserValues, WithoutTheSetFlagTheBlockKeepsItsValues) {
  Key key(u"Software\\QV\\Drv\\P3");
  JobUserAuthValues values{};
  values.nUserType = 1;
  key.set(u"UserAuth", REG_BINARY, &values, sizeof values);
  pjltest::Job job;
  job.settings.nUserType = 2;
  qv::render::ReadJobUserAuthValues(job.job, key.key);
  EXPECT_EQ(job.settings.nUserType, 2);
  EXPECT_TRUE(job.job.driver_job_id.empty());
}

TEST(JobUserValues, DeviceAuthenticationTypeForEmfSpooling) {
  Key key(u"Software\\QV\\Drv\\P4");
  key.set_dword(u"DevOptAuthType", 3);
  pjltest::Job job;
  std::vector<BYTE> block(972, 0);
  block[952] = 1;  // the device's EMF-spooling switch
  job.job.device_options = block.data();
  job.job.facts.user_authentication_index = 5;
  job.model->EMFSpool = 1;
  qv::render::ReadJobUserAuthValues(job.job, key.key);
  DWORD chosen = 0;
  // The choices are four bytes each from offset 696, so authentication index 5 lies at 696 + 4 * 5
  // = 716.
  std::memcpy(&chosen, block.data() + 696 + 4 * 5, 4);
  EXPECT_EQ(chosen, 3u);

  job.model->EMFSpool = 0;  // models that do not spool EMF keep the block's choice
  // Clears the same slot (696 + 20 = 716); the 3 left by the first read would otherwise hide
  // whether the second one wrote.
  std::memset(block.data() + 696 + 20, 0, 4);
  qv::render::ReadJobUserAuthValues(job.job, key.key);
  std::memcpy(&chosen, block.data() + 696 + 4 * 5, 4);
  EXPECT_EQ(chosen, 0u);
}

}  // namespace
