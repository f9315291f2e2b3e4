// The same fixed inputs and hand-computed bytes as the web client's transcript test, so that
// both peers are held to one transcript and one key schedule.
#include "korvo/direct/transcript.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "korvo/crypto.h"
#include "korvo/direct/session_crypto.h"

namespace korvo::direct {
namespace {

// Same lowercase hex writer as the primitive tests: two digits per byte, high nibble first.
std::string hex(std::string_view bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4U];
    out += kDigits[byte & 0xfU];
  }
  return out;
}

// Joins `times` copies of the text, so repeat("01", 32) writes 32 bytes of 0x01 in hex.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Nine caller-chosen fields. The transcript puts three fields of its own in front of them, giving
// the twelve that the framing test expects.
TranscriptFields fixed_fields() {
  return {.instance_id = "00112233-4455-6677-8899-AABBCCDDEEFF",
          .instance_epoch = 7,
          .hostname = "NAS.Example:7445",
          .nas_key_version = 3,
          .client_ephemeral_key = {"cx", "cy"},
          .client_nonce = std::string(32, '\x01'),
          .server_ephemeral_key = {"sx", "sy"},
          .server_nonce = std::string(32, '\x02'),
          .signing_key_id = "sig-1"};
}

TEST(DirectTranscript, FramesTheTwelveFieldsAsTheClientDoes) {
  // Every field is a 4-byte big-endian byte length followed by the bytes. The UUID becomes 0x10 =
  // 16 raw bytes, epoch 7 becomes 8 bytes, key version 3 becomes 4 bytes, and each nonce is 0x20 =
  // 32 bytes.
  const std::string expected =
      std::string("00000013") + "6b6f72766f6e6f74652d6469726563742f7632" + "00000004" + "00000002" +
      "00000013" + "6e6f6e652d7765622d636f6d70617469626c65" + "00000010" +
      "00112233445566778899aabbccddeeff" + "00000008" + "0000000000000007" + "00000010" +
      "6e61732e6578616d706c653a37343435" + "00000004" + "00000003" + "0000002c" +
      "7b22637276223a22502d323536222c226b7479223a224543222c2278223a226378222c2279223a226379227d" +
      "00000020" + repeat("01", 32) + "0000002c" +
      "7b22637276223a22502d323536222c226b7479223a224543222c2278223a227378222c2279223a227379227d" +
      "00000020" + repeat("02", 32) + "00000005" + "7369672d31";
  const auto transcript = handshake_transcript(fixed_fields());
  EXPECT_EQ(hex(transcript), expected);
  // The digest is pinned too, because it is the hash the key schedule test feeds in.
  EXPECT_EQ(hex(crypto::sha256(transcript)),
            "9d7faf212a73618b23e38fbd62fef849b1c4c3c73d663089e43bd155e4685891");
}

TEST(DirectTranscript, RefusesMalformedUuids) {
  // Too short, a non-hex digit in an otherwise valid shape, and empty input must each throw
  // invalid_argument.
  for (const auto* bad : {"0011", "00112233-4455-6677-8899-aabbccddeefg", ""})
    EXPECT_THROW(uuid_bytes(bad), std::invalid_argument) << bad;
}

TEST(DirectTranscript, AcceptanceInputHasNoLengthFields) {
  // The parts are joined exactly as given, so "TT", "u", "j" and "t" give "TTujt".
  EXPECT_EQ(acceptance_input("TT", "u", "j", "t"), "TTujt");
}

TEST(DirectKeySchedule, DerivesTheClientsKeysAndZeroesTheAgreements) {
  // These are mutable strings because derive_session_secrets overwrites both agreement secrets
  // with zero bytes, which the last two checks confirm.
  std::string instance(32, '\x11');
  std::string ephemeral(32, '\x22');
  const auto transcript_hash = crypto::sha256(handshake_transcript(fixed_fields()));
  const auto secrets = derive_session_secrets(instance, ephemeral, transcript_hash);
  // Each direction gets its own 32-byte handshake key, 32-byte application key and 12-byte nonce
  // base.
  EXPECT_EQ(hex(secrets.hs_c2s),
            "6fb4007f8389ab6e20b07361d0a212d92eb22874262ff1ac2a1925116c2ca595");
  EXPECT_EQ(hex(secrets.hs_s2c),
            "a3c0f3e955f016f89b7fb1739db35af1bf0a79fc716b0e687bedf4d98e6358de");
  EXPECT_EQ(hex(secrets.handshake_nonce_c2s), "c171cb1683f5acbee7fc0c29");
  EXPECT_EQ(hex(secrets.handshake_nonce_s2c), "6aee7d6d8acc7a24d1c6ef15");
  EXPECT_EQ(hex(secrets.app_c2s),
            "73fcb6501edf74287e219837697a0c271c0b19b3e9504d84721a11952b654a48");
  EXPECT_EQ(hex(secrets.app_s2c),
            "3ec64a3ebc8794eebd611fe3661116143c6e4a21a2f8a36ea87ffa5456ab52fd");
  EXPECT_EQ(hex(secrets.nonce_c2s), "6accd464d080811e4a4b370d");
  EXPECT_EQ(hex(secrets.nonce_s2c), "c7277ac79de472af7d6e2487");
  EXPECT_EQ(instance, std::string(32, '\0'));
  EXPECT_EQ(ephemeral, std::string(32, '\0'));
}

TEST(DirectFrames, SealsTheClientsFixedFrameToTheSameBytes) {
  const auto session = uuid_bytes("0f0e0d0c-0b0a-0908-0706-050403020100");
  const auto request = uuid_bytes("10203040-5060-7080-90a0-b0c0d0e0f000");
  // The data starts with the byte 0x02 and the 16 session bytes, then the encodings of the
  // arguments 1 and 1, and ends with the 16 request bytes.
  const auto aad = frame_associated_data(session, 1, 1, request);
  EXPECT_EQ(hex(aad),
            "020f0e0d0c0b0a09080706050403020100000000000000000101102030405060708090a0b0c0d0e0f000");
  // uuid_bytes is used here only to turn hex into bytes; the first 12 bytes are the same as
  // nonce_c2s above.
  const auto base = uuid_bytes("6a181a5e-237f-f326-d6c0-831f00000000").substr(0, 12);
  // The counter is XORed, big-endian, into the last bytes of the base. So 0x1f ^ 0x01 = 0x1e, and
  // 0x0102030405 turns ...26d6c0831f into ...27d4c3871a.
  EXPECT_EQ(hex(message_iv(base, 1)), "6a181a5e237ff326d6c0831e");
  EXPECT_EQ(hex(message_iv(base, 0x0102030405ULL)), "6a181a5e237ff327d4c3871a");
}

}  // namespace
}  // namespace korvo::direct
