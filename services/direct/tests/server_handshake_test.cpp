// The NAS's handshake played against a client built from the same primitives: both sides
// must derive the same keys, and the client must be able to check every signature.
#include "korvo/direct/server_handshake.h"

#include <gtest/gtest.h>

#include "korvo/base64url.h"
#include "korvo/direct/transcript.h"

namespace korvo::direct {
namespace {

using nlohmann::json;

// The NAS's own identity; each field of the client hello is checked against it.
const InstanceIdentity kIdentity{.instance_id = "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5",
                                 .epoch = 5,
                                 .hostname = "nas.example:7445",
                                 .key_version = 3,
                                 .signing_key_id = "nas-sign-1"};

struct Client {
  // Each Client gets a fresh ephemeral agreement key and 32 random nonce bytes.
  AgreementKey ephemeral = generate_agreement_key();
  std::string nonce = crypto::random_bytes(32);

  // By default the hello matches kIdentity field for field, so a test can change a single field to
  // see it refused.
  [[nodiscard]] json hello(const std::string& hostname = kIdentity.hostname) const {
    return {{"version", 2},
            {"instanceId", kIdentity.instance_id},
            {"instanceEpoch", *kIdentity.epoch},
            {"hostname", hostname},
            {"nasKeyVersion", kIdentity.key_version},
            {"clientEphemeralKey", ephemeral.public_jwk},
            {"clientNonce", base64url::encode(nonce)}};
  }
};

// The NAS's long-term signing and agreement keys, new for each test.
struct Nas {
  crypto::EcKey signing = crypto::EcKey::generate();
  AgreementKey agreement = generate_agreement_key();
};

TEST(DirectServerHandshake, ClientAndNasAgreeOnTranscriptKeysAndAcceptance) {
  const Nas nas;
  const Client client;
  // The hostname differs from kIdentity only in case, and it is still answered.
  const auto hello = answer_client_hello(client.hello("NAS.Example:7445"), kIdentity, nas.signing,
                                         nas.agreement.scalar);
  const auto& server = hello.server_hello;
  const auto server_nonce = base64url::decode(server["serverNonce"].get<std::string>());
  ASSERT_TRUE(server_nonce.has_value());
  EXPECT_EQ(server_nonce->size(), 32U);

  const auto key = [](const json& jwk) {
    return EcPublicKeyText{jwk["x"].get<std::string>(), jwk["y"].get<std::string>()};
  };
  // The client rebuilds the transcript from what it sent plus the server hello, keeping its own
  // hostname casing. The result must match the NAS's transcript byte for byte.
  const auto transcript =
      handshake_transcript({.instance_id = kIdentity.instance_id,
                            .instance_epoch = *kIdentity.epoch,
                            .hostname = "NAS.Example:7445",
                            .nas_key_version = kIdentity.key_version,
                            .client_ephemeral_key = key(client.ephemeral.public_jwk),
                            .client_nonce = client.nonce,
                            .server_ephemeral_key = key(server["serverEphemeralKey"]),
                            .server_nonce = *server_nonce,
                            .signing_key_id = server["signingKeyId"].get<std::string>()});
  EXPECT_EQ(transcript, hello.transcript);
  const auto signature = base64url::decode(server["signature"].get<std::string>());
  ASSERT_TRUE(signature.has_value());
  // An ES256 signature in its fixed form is 64 bytes, two 32-byte halves.
  EXPECT_EQ(signature->size(), 64U);
  EXPECT_TRUE(nas.signing.verify(transcript, *signature));

  // Two ECDH results feed the derivation together with the transcript hash. One pairs the client's
  // ephemeral key with the NAS's long-term agreement key, the other with the server's ephemeral
  // key.
  auto first = ecdh_p256_jwk(client.ephemeral.scalar, nas.agreement.public_jwk);
  auto second = ecdh_p256_jwk(client.ephemeral.scalar, server["serverEphemeralKey"]);
  ASSERT_TRUE(first && second);
  const auto client_secrets = derive_session_secrets(*first, *second, crypto::sha256(transcript));
  // One secret in each direction is compared; both come from the same derivation on each side.
  EXPECT_EQ(client_secrets.app_c2s, hello.secrets.app_c2s);
  EXPECT_EQ(client_secrets.nonce_s2c, hello.secrets.nonce_s2c);

  const json auth = {{"accessToken", "t"},
                     {"subject", "account-1"},
                     {"transcriptHash", base64url::encode(hello.transcript_hash)}};
  // The client seals its auth under the client-to-server handshake key and nonce, with the
  // transcript hash as associated data, so the auth opens only for this transcript.
  const json sealed = {{"ciphertext", base64url::encode(aes_gcm_seal(
                                          client_secrets.hs_c2s, client_secrets.handshake_nonce_c2s,
                                          hello.transcript_hash, auth.dump()))}};
  EXPECT_EQ(open_session_auth(sealed, hello), auth);

  // The accept travels the other way, sealed under the server-to-client handshake key and nonce.
  const auto accept_message =
      seal_session_accept(hello, nas.signing, "account-1", "jti-1", "thumb", "session-1");
  const auto opened =
      aes_gcm_open(client_secrets.hs_s2c, client_secrets.handshake_nonce_s2c, hello.transcript_hash,
                   *base64url::decode(accept_message["ciphertext"].get<std::string>()));
  ASSERT_TRUE(opened.has_value());
  const auto accept = json::parse(*opened);
  const auto input = acceptance_input(transcript, "account-1", "jti-1", "thumb");
  // transcriptHash here is the SHA-256 of the acceptance input, not of the bare transcript, and
  // the NAS signs that same input.
  EXPECT_EQ(accept["transcriptHash"], base64url::encode(crypto::sha256(input)));
  EXPECT_TRUE(
      nas.signing.verify(input, *base64url::decode(accept["nasSignature"].get<std::string>())));
  EXPECT_EQ(accept["sessionId"], "session-1");
}

TEST(DirectServerHandshake, RefusesHellosThatBreakTheProtocol) {
  const Nas nas;
  const Client client;
  // Each entry spoils one field of an otherwise good hello. The cases are a wrong version,
  // instance, epoch (6 against 5), hostname or key version (4 against 3), a 31-byte nonce, a key
  // with one-byte coordinates, and the version given as the string "2".
  const std::vector<std::pair<std::string, json>> changes = {
      {"version", 1},
      {"instanceId", "00000000-0000-0000-0000-000000000000"},
      {"instanceEpoch", 6},
      {"hostname", "other.example"},
      {"nasKeyVersion", 4},
      {"clientNonce", base64url::encode(std::string(31, 'n'))},
      {"clientEphemeralKey", json{{"kty", "EC"}, {"crv", "P-256"}, {"x", "AA"}, {"y", "AA"}}},
      {"version", "2"},
  };
  for (const auto& [name, value] : changes) {
    auto hello = client.hello();
    hello[name] = value;
    EXPECT_THROW(answer_client_hello(hello, kIdentity, nas.signing, nas.agreement.scalar),
                 ProtocolBreak)
        << name;
  }
}

TEST(DirectServerHandshake, RefusesASessionAuthForAnotherTranscript) {
  const Nas nas;
  const Client client;
  const auto hello =
      answer_client_hello(client.hello(), kIdentity, nas.signing, nas.agreement.scalar);
  // Forty bytes of 'x' were not sealed under the handshake keys, so opening fails and the auth is
  // refused.
  const json tampered = {{"ciphertext", base64url::encode(std::string(40, 'x'))}};
  EXPECT_THROW(open_session_auth(tampered, hello), ProtocolBreak);
}

}  // namespace
}  // namespace korvo::direct
