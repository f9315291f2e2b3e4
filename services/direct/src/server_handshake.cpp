/*
 * Server side of the Direct handshake, in three steps the caller runs in order.
 * answer_client_hello checks that the ClientHello names this instance, performs two P-256
 * agreements, builds and hashes the transcript, derives the session secrets and returns a signed
 * ServerHello. open_session_auth decrypts the client's SessionAuth with the client-to-server
 * handshake key. seal_session_accept signs the acceptance and encrypts it with the
 * server-to-client handshake key. The ServerHelloResult from the first step carries the
 * transcript, its hash and the secrets the other two steps need.
 */
#include "korvo/direct/server_handshake.h"

#include <algorithm>
#include <cctype>

#include "korvo/base64url.h"
#include "korvo/direct/transcript.h"

namespace korvo::direct {
namespace {

// Required as the ClientHello version and written back in the ServerHello.
constexpr int kProtocolVersion = 2;
// Length in bytes of both the client nonce and the server nonce.
constexpr std::size_t kNonceSize = 32;

// Lowercases byte by byte through unsigned char, so bytes above 127 are valid input to tolower;
// used to compare hostnames without regard to case.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Same contract as the reader in the request assembler: an absent member or a wrong type becomes a
// ProtocolBreak naming the member.
template <typename T>
T member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) throw ProtocolBreak(std::string("missing ") + name);
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw ProtocolBreak(std::string("invalid ") + name);
  }
}

// Only the coordinates enter the transcript. Callers pass either a client key that ecdh_p256_jwk
// has already accepted or a key generated here, so `at` finds both x and y.
EcPublicKeyText key_text(const nlohmann::json& jwk) {
  return {jwk.at("x").get<std::string>(), jwk.at("y").get<std::string>()};
}

}  // namespace

ServerHelloResult answer_client_hello(const nlohmann::json& client_hello,
                                      const InstanceIdentity& identity,
                                      const crypto::EcKey& signing_key,
                                      std::string_view agreement_scalar) {
  if (!client_hello.is_object()) throw ProtocolBreak("ClientHello is not an object");
  // Read before the checks because it is both compared and written into the transcript. When
  // identity.epoch is empty, any epoch is accepted and carried into the transcript and the result.
  const auto epoch = member<std::int64_t>(client_hello, "instanceEpoch");
  // All five values must match: version, instance id, epoch (when one is set), hostname ignoring
  // case, and key version.
  if (member<int>(client_hello, "version") != kProtocolVersion ||
      member<std::string>(client_hello, "instanceId") != identity.instance_id ||
      (identity.epoch && epoch != *identity.epoch) ||
      lower(member<std::string>(client_hello, "hostname")) != lower(identity.hostname) ||
      member<std::int32_t>(client_hello, "nasKeyVersion") != identity.key_version)
    throw ProtocolBreak("ClientHello does not name this instance");
  const auto client_key = member<nlohmann::json>(client_hello, "clientEphemeralKey");
  const auto client_nonce = base64url::decode(member<std::string>(client_hello, "clientNonce"));
  if (!client_nonce || client_nonce->size() != kNonceSize)
    throw ProtocolBreak("client nonce is invalid");

  // A fresh ephemeral key for every handshake.
  const auto ephemeral = generate_agreement_key();
  // Mirror of the client: instance agreement key × client ephemeral, then ephemeral × ephemeral.
  auto instance_agreement = ecdh_p256_jwk(agreement_scalar, client_key);
  // Both agreements use the client's ephemeral key; if either one fails, the client key is treated
  // as invalid.
  auto ephemeral_agreement = ecdh_p256_jwk(ephemeral.scalar, client_key);
  if (!instance_agreement || !ephemeral_agreement)
    throw ProtocolBreak("client ephemeral key is invalid");

  const auto server_nonce = crypto::random_bytes(kNonceSize);
  // The transcript holds the hostname as the client spelled it, not lowercased, so both sides hash
  // the same bytes.
  auto transcript = handshake_transcript({.instance_id = identity.instance_id,
                                          .instance_epoch = epoch,
                                          .hostname = member<std::string>(client_hello, "hostname"),
                                          .nas_key_version = identity.key_version,
                                          .client_ephemeral_key = key_text(client_key),
                                          .client_nonce = *client_nonce,
                                          .server_ephemeral_key = key_text(ephemeral.public_jwk),
                                          .server_nonce = server_nonce,
                                          .signing_key_id = identity.signing_key_id});
  // The hash serves as the HKDF salt, as the associated data of both handshake messages, and as
  // the value SessionAuth must echo back.
  auto transcript_hash = crypto::sha256(transcript);
  auto secrets = derive_session_secrets(*instance_agreement, *ephemeral_agreement, transcript_hash);
  auto nonce_text = base64url::encode(server_nonce);
  // The signature covers the full transcript, not its hash.
  nlohmann::json server_hello = {{"version", kProtocolVersion},
                                 {"signingKeyId", identity.signing_key_id},
                                 {"serverNonce", nonce_text},
                                 {"serverEphemeralKey", ephemeral.public_jwk},
                                 {"signature", base64url::encode(signing_key.sign(transcript))}};
  return {.server_hello = std::move(server_hello),
          .transcript = std::move(transcript),
          .transcript_hash = std::move(transcript_hash),
          .server_nonce_text = std::move(nonce_text),
          .instance_epoch = epoch,
          .secrets = std::move(secrets)};
}

// Decrypts the ciphertext with the client-to-server handshake key and nonce, using the transcript
// hash as associated data. The resulting JSON must echo the base64url transcript hash, which shows
// the client derived the same secrets.
nlohmann::json open_session_auth(const nlohmann::json& message, const ServerHelloResult& hello) {
  if (!message.is_object()) throw ProtocolBreak("handshake message is not an object");
  const auto sealed = base64url::decode(member<std::string>(message, "ciphertext"));
  if (!sealed) throw ProtocolBreak("ciphertext is not base64url");
  const auto plain = aes_gcm_open(hello.secrets.hs_c2s, hello.secrets.handshake_nonce_c2s,
                                  hello.transcript_hash, *sealed);
  if (!plain) throw ProtocolBreak("SessionAuth does not decrypt");
  // Parses without exceptions. Invalid JSON yields a discarded value, which is not an object and
  // so falls into the same ProtocolBreak below.
  auto auth = nlohmann::json::parse(*plain, nullptr, false);
  if (!auth.is_object() ||
      member<std::string>(auth, "transcriptHash") != base64url::encode(hello.transcript_hash))
    throw ProtocolBreak("SessionAuth is invalid");
  return auth;
}

// Binds the acceptance to the transcript, account, token jti and thumbprint through
// acceptance_input. It sends both the hash and the signing key's signature of that input, sealed
// with the server-to-client handshake key and the transcript hash as associated data.
nlohmann::json seal_session_accept(const ServerHelloResult& hello, const crypto::EcKey& signing_key,
                                   std::string_view account_id, std::string_view token_jti,
                                   std::string_view thumbprint, std::string_view session_id) {
  const auto input = acceptance_input(hello.transcript, account_id, token_jti, thumbprint);
  const nlohmann::json accept = {{"transcriptHash", base64url::encode(crypto::sha256(input))},
                                 {"nasSignature", base64url::encode(signing_key.sign(input))},
                                 {"sessionId", session_id}};
  return {{"ciphertext",
           base64url::encode(aes_gcm_seal(hello.secrets.hs_s2c, hello.secrets.handshake_nonce_s2c,
                                          hello.transcript_hash, accept.dump()))}};
}

}  // namespace korvo::direct
