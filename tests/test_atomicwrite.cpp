// The whole-file writer: what it leaves on success, and that a write that fails anywhere leaves
// the earlier file byte for byte and no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/atomicwrite.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::names;
using testkit::readfile;
using testkit::Tempdir;
using testkit::writefile;

std::vector<std::uint8_t> bytesof(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(Atomicwrite, ReplacesTheWholeFileAndLeavesNothingElse) {
  Tempdir dir;
  const fs::path target = dir / "out";
  struct Case {
    const char* what;
    std::string earlier;  // empty: no earlier file
    std::string bytes;
  } cases[] = {
      {"new file", "", std::string("a\0b\xFF", 4)},
      {"longer earlier file", std::string(5000, 'z'), "short"},
      {"nothing to write", "earlier", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    if (!c.earlier.empty()) writefile(target, c.earlier);
    ASSERT_EQ(atomicwrite(target.string(), bytesof(c.bytes)), "");
    EXPECT_EQ(readfile(target), c.bytes);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out"});
  }
}

TEST(Atomicwrite, ALongestNameStillHasRoomForItsTemporaryName) {
  Tempdir dir;
  const fs::path target = dir / std::string(255, 'n');
  ASSERT_EQ(atomicwrite(target.string(), bytesof("x")), "");
  EXPECT_EQ(readfile(target), "x");
  EXPECT_EQ(names(dir.path()).size(), 1u);
}

// A file size limit stops the write part way (a short write, then EFBIG): the temporary file
// held part of the bytes and must go.
class Sizelimit {
 public:
  explicit Sizelimit(rlim_t bytes) : old_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &was_);
    rlimit now = was_;
    now.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~Sizelimit() {
    setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, old_);
  }
  Sizelimit(const Sizelimit&) = delete;
  Sizelimit& operator=(const Sizelimit&) = delete;

 private:
  rlimit was_{};
  void (*old_)(int);
};

TEST(Atomicwrite, AFailureSaysWhyAndChangesNothing) {
  Tempdir dir;
  writefile(dir / "earlier", "an earlier file");
  fs::create_directories(dir / "folder" / "inside");
  const std::vector<std::uint8_t> big(10000, 0x5A);
  struct Case {
    const char* what;
    fs::path target;
    int err;
    rlim_t limit;  // 0: none
  } cases[] = {
      {"no such folder", dir / "missing" / "out", ENOENT, 0},
      {"a folder in the way", dir / "folder", EISDIR, 0},
      {"the write stopped part way", dir / "earlier", EFBIG, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    {
      std::optional<Sizelimit> limit;
      if (c.limit) limit.emplace(c.limit);
      said = atomicwrite(c.target.string(), big);
    }
    EXPECT_EQ(said, std::strerror(c.err));
    EXPECT_EQ(readfile(dir / "earlier"), "an earlier file");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"earlier", "folder"}));
    EXPECT_EQ(names(dir / "folder"), std::vector<std::string>{"inside"});
  }
}

}  // namespace
