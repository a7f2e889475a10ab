/*
 * Checks minisign verification against key pairs made by the real minisign tool: prehashed and
 * legacy signatures, tampered data, a signature by an unrelated key, an edited trusted comment,
 * malformed signature text, and every accepted form of the public key. The fixture makes one
 * signing pair and one unrelated pair for the whole suite. verify() parses the signer's public key
 * afresh on each call and returns the UpdaterError text, so each expectation compares an exact
 * message, or "" for success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "minisign.hpp"
#include "support/test_support.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

using testing::base64;
using testing::bytes_of;
using testing::MinisignKeyPair;

// Key pairs are slow-ish to make; share two across the suite.
class MinisignVerify : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, because each pair runs the minisign tool and keeps
  // its keys in its own temporary folder.
  static void SetUpTestSuite() {
    signer_ = std::make_unique<MinisignKeyPair>();
    stranger_ = std::make_unique<MinisignKeyPair>();
  }
  // Resetting destroys the pairs, and their folders are removed with them.
  static void TearDownTestSuite() {
    signer_.reset();
    stranger_.reset();
  }
  static MinisignKey key() { return MinisignKey::parse(signer_->public_key_setting()); }

  // Verifies and answers the error text, or "" when verification passed.
  static std::string verify(const std::string& data, const std::string& signature_setting) {
    try {
      key().verify(bytes_of(data), signature_setting);
      return "";
    } catch (const UpdaterError& error) {
      return error.what();
    }
  }

  static inline std::unique_ptr<MinisignKeyPair> signer_;
  static inline std::unique_ptr<MinisignKeyPair> stranger_;
};

TEST_F(MinisignVerify, AcceptsPrehashedAndLegacySignatures) {
  const std::string data = "the update archive";
  EXPECT_EQ(verify(data, base64(signer_->sign(data, /*legacy=*/false))), "");
  EXPECT_EQ(verify(data, base64(signer_->sign(data, /*legacy=*/true))), "");
  // The signature file's own text is accepted too.
  EXPECT_EQ(verify(data, signer_->sign(data)), "");
}

TEST_F(MinisignVerify, RejectsTamperedDataForBothAlgorithms) {
  for (bool legacy : {false, true}) {
    std::string signature = base64(signer_->sign("the update archive", legacy));
    EXPECT_EQ(verify("the update archivE", signature),
              "the update's signature does not match its content")
        << "legacy=" << legacy;
    // Empty data must also fail and must not pass as a trivial match.
    EXPECT_EQ(verify("", signature), "the update's signature does not match its content");
  }
}

TEST_F(MinisignVerify, RejectsASignatureByAnotherKey) {
  std::string signature = base64(stranger_->sign("the update archive"));
  std::string error = verify("the update archive", signature);
  // The message names the trusted key's id, which is the signer's and not the stranger's, so the
  // second check looks up key().key_id_hex().
  EXPECT_TRUE(error.starts_with("the update was signed with a different key (key id ")) << error;
  EXPECT_NE(error.find(key().key_id_hex()), std::string::npos) << error;
}

TEST_F(MinisignVerify, RejectsAChangedTrustedComment) {
  std::string file = signer_->sign("the update archive", false, "file:orbisk-0.1.87.tar.gz");
  std::string changed = file;
  // "9.9.99" has the same six characters as "0.1.87", so the file stays well formed and only the
  // content of the trusted comment changes.
  changed.replace(changed.find("0.1.87"), 6, "9.9.99");
  EXPECT_EQ(verify("the update archive", base64(changed)),
            "the update's trusted comment does not match its signature");
}

TEST_F(MinisignVerify, RejectsMalformedSignatures) {
  std::string file = signer_->sign("x");
  // Cutting at the last "trusted comment:" drops that comment and the global signature line that
  // follows it.
  std::string no_global = file.substr(0, file.rfind("trusted comment:"));
  for (const std::string& bad : {std::string(""), std::string("not base64!"), base64("hello"),
                                 base64(no_global), base64(file.substr(0, file.size() - 20))}) {
    EXPECT_EQ(verify("x", bad), "the update's signature is not a valid minisign signature") << bad;
  }
}

TEST_F(MinisignVerify, ReadsEveryFormOfThePublicKey) {
  std::string file = signer_->public_key_file_text();
  // Everything after the first newline is the bare key line, without its comment line.
  std::string line = file.substr(file.find('\n') + 1);
  std::string expected = key().key_id_hex();
  EXPECT_EQ(signer_->public_key_setting().size(), 152u);
  for (const std::string& form : {signer_->public_key_setting(), file, line}) {
    EXPECT_EQ(MinisignKey::parse(form).key_id_hex(), expected);
  }
  // minisign prints the id as a number, without leading zeros (one key in 16 has some).
  const std::string printed =
      expected.substr(std::min(expected.find_first_not_of('0'), expected.size() - 1));
  EXPECT_NE(file.find("public key " + printed + "\n"), std::string::npos)
      << "key id printed as minisign does: " << file;
  for (const std::string& bad :
       {std::string(""), std::string("RWQ"), base64("untrusted comment: x")}) {
    EXPECT_THROW(MinisignKey::parse(bad), UpdaterError) << bad;
  }
}

}  // namespace
}  // namespace orbisk::updater
