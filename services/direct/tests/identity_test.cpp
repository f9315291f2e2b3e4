// The NAS identity in its data folder: private files for the owner only, and the same keys
// at every start.
#include "korvo/direct/identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvo::direct {
namespace {

namespace fs = std::filesystem;

TEST(DirectIdentity, MadeOnceWithOwnerOnlyFilesAndKeptAcrossStarts) {
  // The process id keeps parallel runs apart. remove_all ensures the first load creates the
  // identity instead of finding an old one.
  const auto folder = fs::temp_directory_path() / ("korvo-identity-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const auto first = load_or_create_identity(folder / "direct");
  // The second load has to read the files back, so equal ids and an equal scalar show that nothing
  // was regenerated.
  const auto second = load_or_create_identity(folder / "direct");
  EXPECT_EQ(first.signing_key_id, second.signing_key_id);
  EXPECT_EQ(first.agreement_key_id, second.agreement_key_id);
  EXPECT_EQ(first.agreement_scalar, second.agreement_scalar);
  // The signing key id is the JWK thumbprint of the signing public key.
  EXPECT_EQ(first.signing_key_id, *crypto::jwk_thumbprint(second.signing_key.public_jwk()));
  EXPECT_EQ(fs::status(folder / "direct").permissions(), fs::perms::owner_all);
  for (const auto* name : {"signing-key.pem", "agreement-key.jwk"}) {
    EXPECT_EQ(fs::status(folder / "direct" / name).permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  const auto description = public_description(first, "id", "nas:7445", "https://nas:7445/c");
  // d is the private member of an EC JWK, so neither published key may carry it.
  EXPECT_FALSE(description["identity"]["agreementKey"].contains("d"));
  EXPECT_FALSE(description["identity"]["signingKey"].contains("d"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace korvo::direct
