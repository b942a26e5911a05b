#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "glib/error.hpp"
#include "glib/gref.hpp"

namespace {

TEST(GlibError, FromErrnoKeepsTheCodeAndTheSystemsWords) {
  const glib::Error error = glib::Error::from_errno("rename to /tmp/x", ENOSPC);
  EXPECT_EQ(error.errno_code, ENOSPC);
  EXPECT_TRUE(error.has_errno(ENOSPC));
  EXPECT_FALSE(error.has_errno(EEXIST));
  EXPECT_EQ(error.domain, 0u);
  EXPECT_EQ(error.text(), "rename to /tmp/x: No space left on device");
}

TEST(GlibError, FromGerrorKeepsDomainAndCode) {
  // A real GError from GIO, not one made up here.
  const auto file = glib::adopt_gref(g_file_new_for_path("/nonexistent-lumva-folder/file"));
  glib::GErrorOut gerror;
  char* contents = nullptr;
  ASSERT_FALSE(g_file_load_contents(file.get(), nullptr, &contents, nullptr, nullptr, gerror.out()));
  g_free(contents);
  ASSERT_TRUE(gerror);
  const glib::Error error = glib::Error::from_gerror("load", gerror.get());
  EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  EXPECT_FALSE(error.matches(G_IO_ERROR, G_IO_ERROR_EXISTS));
  EXPECT_EQ(error.errno_code, 0);
  EXPECT_FALSE(error.has_errno(0));
  EXPECT_EQ(error.text(), std::string("load: ") + gerror.get()->message);
}

TEST(GlibError, TextWithoutAMessageIsTheOperation) {
  const glib::Error no_gerror = glib::Error::from_gerror("connect", nullptr);
  EXPECT_EQ(no_gerror.text(), "connect: unknown error");
  EXPECT_EQ(no_gerror.domain, 0u);
  EXPECT_EQ((glib::Error{"start", ""}).text(), "start");
  EXPECT_EQ((glib::Error{"open a file", "no URI for the path"}).text(), "open a file: no URI for the path");
}

}  // namespace
