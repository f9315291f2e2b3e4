#include "postgres.h"

#include <gtest/gtest.h>

#include "options.h"

namespace korvo::pg {
namespace {

TEST(RedactUrl, HidesEveryPasswordAndKeepsTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgres://korvo:s3cret@db.example:5432/notes",
       "postgres://korvo:***@db.example:5432/notes"},
      {"postgresql://korvo:p%40ss@db/notes?sslmode=require",
       "postgresql://korvo:***@db/notes?sslmode=require"},
      {"postgres://korvo@db/notes?password=s3cret&sslmode=require",
       "postgres://korvo@db/notes?password=***&sslmode=require"},
      {"postgresql://korvo@/korvonote?host=/var/lib/pg",
       "postgresql://korvo@/korvonote?host=/var/lib/pg"},
      {"host=db user=korvo password=s3cret dbname=notes",
       "host=db user=korvo password=*** dbname=notes"},
      {"postgres://a:b@c@host/db", "postgres://a:***@host/db"},
  };
  for (const auto& [url, redacted] : cases) {
    const auto out = redact_url(url);
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << url;
    EXPECT_EQ(out, redacted) << url;
  }
}

TEST(ConnectionFailure, NamesTheServerWithoutThePassword) {
  try {
    Connection db("postgresql://korvo:s3cret@/nowhere?host=/nonexistent-folder&connect_timeout=2");
    FAIL() << "connected to nothing";
  } catch (const DbError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_NE(message.find("korvo:***@"), std::string::npos) << message;
  }
}

TEST(DatabaseOption, TakesOnlyPostgresUrls) {
  const std::vector<std::string> base = {"serve",     "--data",     "d",    "--cert", "c",
                                         "--key",     "k",          "--ca", "a",      "--authority",
                                         "https://a", "--web-root", "w"};
  auto with = [&](const std::string& value) {
    auto args = base;
    args.insert(args.end(), {"--database", value});
    return note::parse_options(args);
  };
  EXPECT_EQ(with("postgres://korvo@db/notes").database, "postgres://korvo@db/notes");
  EXPECT_EQ(with("postgresql://korvo@/n?host=/run").database, "postgresql://korvo@/n?host=/run");
  EXPECT_THROW(with("sqlite:///tmp/notes.db"), note::UsageError);
  EXPECT_TRUE(note::parse_options(base).database.empty());
}

}  // namespace
}  // namespace korvo::pg
