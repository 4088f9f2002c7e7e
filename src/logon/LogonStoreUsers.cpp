// Users and their keys: registering, removing, changing passwords, the records the engine
// reads, private keys, key-device signing and session-key wrapping.

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "logon/LogonStore.h"
#include "logon/Pkcs11.h"
#include "logon/StoreMessages.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUserColumns =
    "SELECT number, user_id, name, email, type, verifier, private_key, device, token_label FROM users ";
constexpr std::string_view kEncryptedPemHead = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

// A random positive serial number for a new certificate.
long NewSerial() {
    uint32_t serial = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1) serial = 1;
    return static_cast<long>((serial & 0x7fffffffu) | 1u);
}

// The label of the token a device text names (the token= of a pkcs11: URI); '' for a folder.
std::string TokenLabelOf(const std::string& device) {
    logon::p11::Uri uri;
    return logon::p11::ParseUri(device, uri) ? uri.token : std::string();
}

}  // namespace

// ---- Lookups

namespace {

template <typename Row>
void ReadUserRow(const logon::Statement& q, Row& out) {
    out.number = static_cast<int32_t>(q.Int(0));
    out.id = q.Text(1);
    out.name = q.Text(2);
    out.email = q.Text(3);
    out.type = q.Int(4) == kLogonKeyDevice ? kLogonKeyDevice : kLogonSoftwareKey;
    out.verifier = q.Text(5);
    out.keyPem = q.Text(6);
    out.device = q.Text(7);
    out.tokenLabel = q.Text(8);
}

}  // namespace

bool LogonStore::FindUser(std::string_view userId, UserRow& out) {
    logon::Statement q(m_db, (std::string(kUserColumns) + "WHERE user_id = ?1").c_str());
    q.Bind(1, LogonTrim(userId));
    if (!q.Next()) return false;
    ReadUserRow(q, out);
    return true;
}

bool LogonStore::FindUser(int32_t number, UserRow& out) {
    logon::Statement q(m_db, (std::string(kUserColumns) + "WHERE number = ?1").c_str());
    q.Bind(1, static_cast<int64_t>(number));
    if (!q.Next()) return false;
    ReadUserRow(q, out);
    return true;
}

bool LogonStore::ReadUsers(std::vector<UserRow>& out) {
    out.clear();
    if (!IsOpen()) return Fail(MessageText(msg::logon_store::NotOpen));
    logon::Statement q(m_db, (std::string(kUserColumns) + "ORDER BY number").c_str());
    while (q.Next()) {
        out.emplace_back();
        ReadUserRow(q, out.back());
    }
    return q.Ok() ? true : Fail(MessageText(msg::logon_store::CannotReadUsers, m_db.Error()));
}

// A user named by user ID (= certificate name = identity text), shared key name or key text.
bool LogonStore::ResolveUser(std::string_view text, UserRow& out) {
    std::string trimmed = LogonTrim(text);
    if (FindUser(UserIdOfIdentity(trimmed), out)) return true;
    std::string id;
    if (UserIdOfSharedKeyName(trimmed, id)) return FindUser(id, out);
    std::vector<UserRow> users;
    ReadUsers(users);
    for (auto& user : users) {
        if (LogonEqualNoCase(KeyTextOf(user.name, user.email), trimmed)) {
            out = std::move(user);
            return true;
        }
    }
    return false;
}

bool LogonStore::PasswordOk(const UserRow& user, const char* password, int length) const {
    if (password == nullptr || length < 0) return false;
    // The session's password was checked against this very verifier at log-on: checking it
    // again would give the same answer, at the cost of a key derivation.
    if (!m_sessionUser.empty() && !m_sessionVerifier.empty() && user.id == m_sessionUser &&
        user.verifier == m_sessionVerifier && static_cast<size_t>(length) == m_sessionPassword.size() &&
        CRYPTO_memcmp(password, m_sessionPassword.data(), m_sessionPassword.size()) == 0)
        return true;
    logon::PasswordVerifier verifier;
    return logon::DecodeVerifier(user.verifier, verifier) &&
           logon::CheckPasswordVerifier(verifier, password, static_cast<size_t>(length));
}

logon::PkeyPtr LogonStore::OpenPrivateKey(const UserRow& user, const char* password, size_t length) {
    // Only the logged-on user's key opened with the session's own password is kept.
    const bool keep = !m_sessionUser.empty() && user.id == m_sessionUser && password != nullptr &&
                      length == m_sessionPassword.size() &&
                      CRYPTO_memcmp(password, m_sessionPassword.data(), length) == 0;
    if (user.type == kLogonKeyDevice)
        return logon::KeyDevices().Open(user.device, user.id)->OpenKeptKey(password, length, m_keptKey, keep);
    return m_keptKey.Open(user.keyPem, password, length, keep);
}

// Key texts, user IDs and certificate names share one name space: a text that named one
// party must never come to name another, or a certificate installed under a user's key
// text would receive what is meant for that user. The reason, or empty.
std::string LogonStore::KeyTextClash(std::string_view keyText, std::string_view certName) {
    std::vector<UserRow> users;
    std::vector<CertRow> certs;
    if (!ReadUsers(users) || !ReadCerts(certs)) return m_error;
    for (const auto& user : users) {
        std::string text = KeyTextOf(user.name, user.email);
        if (!certName.empty() && LogonEqualNoCase(text, certName)) {
            return MessageText(msg::logon_store::CertNameIsUsersKeyText, std::string(certName), user.id);
        }
        if (!keyText.empty() && LogonEqualNoCase(text, keyText)) {
            return MessageText(msg::logon_store::UserHasKeyText, user.id, text);
        }
    }
    for (const auto& cert : certs) {
        const Lumo_PubCert& r = cert.record;
        if (!keyText.empty() && (LogonEqualNoCase(r.name, keyText) ||
                                 (r.userNumber == 0 && LogonEqualNoCase(KeyTextOf(r.subjectName, r.email), keyText)))) {
            return MessageText(msg::logon_store::CertHasKeyText, r.name, std::string(keyText));
        }
    }
    return {};
}

// ---- Administration

std::string LogonStore::RegistrationClash(const std::string& userId, const std::string& name,
                                          const std::string& email) {
    UserRow existing;
    CertRow cert;
    if (FindUser(userId, existing)) return MessageText(msg::logon_store::UserIdTaken, existing.id);
    if (FindCert(CertificateNameOf(userId), cert)) {
        return MessageText(msg::logon_store::CertNameTaken, cert.record.name);
    }
    return KeyTextClash(KeyTextOf(name, email), CertificateNameOf(userId));
}

logon::PkeyPtr LogonStore::NewKeyPair(const std::string& /*userId*/) { return logon::GenerateRsaKey(); }

int32_t LogonStore::AddUser(const std::string& userId, const std::string& name, const std::string& email,
                            std::string_view password, const std::string& deviceFolder) {
    m_error.clear();
    if (!IsOpen()) return Fail(MessageText(msg::logon_store::NotOpen));
    for (const std::string& error :
         {logon::CheckUserId(userId), logon::CheckNameAndEmail(name, email), logon::CheckPassword(password)}) {
        if (!error.empty()) return Fail(error);
    }
    if (std::string error = RegistrationClash(userId, name, email); !error.empty()) return Fail(error);

    // A device whose key never leaves it makes the key pair and signs the certificate itself.
    if (std::string device = deviceFolder.empty() ? std::string() : logon::KeyDevices().Prepare(deviceFolder);
        !device.empty()) {
        std::unique_ptr<logon::IKeyDevice> keyDevice = logon::KeyDevices().Open(device, userId, m_cost);
        if (keyDevice->KeyStaysOnDevice()) {
            if (std::string held = keyDevice->HeldKey(); !held.empty()) {
                return Fail(MessageText(msg::logon_store::DeviceHoldsKey, held, userId));
            }
            logon::X509Ptr cert = keyDevice->MakeKeyOnDevice(name, email, NewSerial());
            if (!cert) return Fail(MessageText(msg::logon_store::CannotMakeKeyOnDevice, device));
            return StoreNewUser(userId, name, email, password, nullptr, cert.get(), {}, deviceFolder);
        }
    }
    logon::PkeyPtr key = NewKeyPair(userId);
    logon::X509Ptr cert = key ? logon::MakeSelfSignedCert(key.get(), name, email, NewSerial()) : nullptr;
    if (!cert) return Fail(MessageText(msg::logon_store::CannotMakeKeyPair));
    return StoreNewUser(userId, name, email, password, key.get(), cert.get(), {}, deviceFolder);
}

int32_t LogonStore::StoreNewUser(const std::string& userId, const std::string& name, const std::string& email,
                                 std::string_view password, EVP_PKEY* key, X509* cert,
                                 const std::vector<unsigned char>& chain, const std::string& deviceFolder) {
    logon::PasswordVerifier verifier = logon::MakePasswordVerifier(password.data(), password.size(), m_cost);
    if (verifier.hash.empty()) return Fail(MessageText(msg::logon_store::CannotMakeVerifier));

    std::string keyPem, device;
    std::unique_ptr<logon::IKeyDevice> keyDevice;
    if (deviceFolder.empty()) {
        keyPem = logon::ExportPrivateKeyPem(key, password.data(), password.size(), m_cost);
        if (keyPem.compare(0, kEncryptedPemHead.size(), kEncryptedPemHead) != 0) {
            return Fail(MessageText(msg::logon_store::CannotProtectKey));
        }
    } else {
        device = logon::KeyDevices().Prepare(deviceFolder);
        if (device.empty()) return Fail(MessageText(msg::logon_store::CannotUseDeviceFolder, deviceFolder));
        keyDevice = logon::KeyDevices().Open(device, userId, m_cost);
        if (keyDevice->KeyStaysOnDevice() != (key == nullptr)) {
            return Fail(MessageText(msg::logon_store::DeviceMakesOwnKeys, device));
        }
        // A key file there belongs to this user ID elsewhere, or to a registration or
        // password change that was killed; only the owner of the medium can tell which.
        if (std::string file = key ? keyDevice->HeldKey() : std::string(); !file.empty()) {
            return Fail(MessageText(msg::logon_store::DeviceHoldsKeyIn, userId, file));
        }
        // Staged until the store has committed the user: see IKeyDevice::StageKey.
        if (key != nullptr && !keyDevice->StageKey(key, password.data(), password.size())) {
            return Fail(MessageText(msg::logon_store::CannotWriteDevice, device));
        }
    }

    Lumo_PubCert record;
    record.name = CertificateNameOf(userId);
    record.subjectName = name;
    record.email = email;
    record.der = logon::CertToDer(cert);
    bool ok = false;
    {
        logon::Transaction tx(m_db);
        // Checked again inside the transaction: another process may have registered since.
        std::string clash = tx.Ok() ? RegistrationClash(userId, name, email) : std::string();
        logon::Statement addUser(m_db,
                                 "INSERT INTO users (user_id, name, email, type, verifier, private_key, device, "
                                 "token_label) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        addUser.Bind(1, userId).Bind(2, name).Bind(3, email);
        addUser.Bind(4, static_cast<int64_t>(keyDevice ? kLogonKeyDevice : kLogonSoftwareKey));
        addUser.Bind(5, logon::EncodeVerifier(verifier));
        keyDevice ? addUser.BindNull(6) : addUser.Bind(6, keyPem);
        keyDevice ? addUser.Bind(7, device) : addUser.BindNull(7);
        addUser.Bind(8, TokenLabelOf(device));
        if (tx.Ok() && clash.empty() && addUser.Run()) {
            record.userNumber = static_cast<int32_t>(sqlite3_last_insert_rowid(m_db.Handle()));
            logon::Statement addCert(m_db,
                                     "INSERT INTO certs (name, user_number, subject, email, der, confirmed, chain) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            addCert.Bind(1, record.name).Bind(2, static_cast<int64_t>(record.userNumber));
            addCert.Bind(3, name).Bind(4, email).Bind(5, record.der).Bind(6, logon::CertFingerprint(record.der));
            chain.empty() ? addCert.BindNull(7) : addCert.Bind(7, chain);
            ok = addCert.Run() && tx.Commit();
        }
        if (!ok) Fail(clash.empty() ? MessageText(msg::logon_store::CannotRegisterUser, m_db.Error()) : clash);
    }
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    if (!ok) {
        // A key made on the device for this registration goes with it.
        if (keyDevice)
            keyDevice->KeyStaysOnDevice() ? static_cast<void>(keyDevice->EraseKey()) : keyDevice->DropStagedKey();
        return 0;
    }
    // Should the rename fail, the staged key still opens, and the next password change
    // moves it into place (IKeyDevice::SettleStagedKey).
    if (keyDevice) keyDevice->CommitStagedKey();
    WriteCertFile(record, chain);  // a failure here heals when the file is next asked for
    return record.userNumber;
}

bool LogonStore::RemoveUser(const std::string& userId, std::string* leftBehind) {
    m_error.clear();
    UserRow user;
    if (!IsOpen()) return Fail(MessageText(msg::logon_store::NotOpen));
    if (!FindUser(userId, user)) return Fail(MessageText(msg::logon_store::NoSuchUser, userId));
    std::string certName = CertificateNameOf(user.id);
    {
        logon::Transaction tx(m_db);
        const int64_t number = user.number;
        logon::Statement delUser(m_db, "DELETE FROM users WHERE number = ?1");
        logon::Statement delCert(m_db, "DELETE FROM certs WHERE name = ?1");
        logon::Statement delMember(m_db, "DELETE FROM group_members WHERE user_number = ?1");
        logon::Statement delGrant(m_db, "DELETE FROM share_entries WHERE type = ?2 AND id = ?1");
        bool ok = tx.Ok() && delUser.Bind(1, number).Run() && delCert.Bind(1, certName).Run() &&
                  delMember.Bind(1, number).Run() &&
                  delGrant.Bind(1, number).Bind(2, static_cast<int64_t>(kDecryptManUser)).Run() && tx.Commit();
        if (!ok) return Fail(MessageText(msg::logon_store::CannotRemoveUser, m_db.Error()));
    }
    m_db.DropOldPages();
    std::error_code ec;
    fs::remove(CertFilePath(certName), ec);
    if (LogonEqualNoCase(m_sessionUser, user.id)) LogOff();
    // The private key goes with the user: a key file left on the device would still open
    // with the user's password. Erased after the commit, so a removal that fails keeps it.
    if (user.type == kLogonKeyDevice) {
        std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id);
        std::string why;
        if (!device->IsPresent())
            why = MessageText(msg::logon_store::DeviceNotPresent);
        else if (!device->EraseKey())
            why = std::strerror(errno);
        if (!why.empty() && leftBehind != nullptr) {
            *leftBehind = MessageText(msg::logon_store::KeyFileLeft, device->KeyPlace(), why);
        }
    }
    return true;
}

bool LogonStore::ChangePassword(const std::string& userId, std::string_view oldPassword, std::string_view newPassword) {
    m_error.clear();
    UserRow user;
    if (!IsOpen()) return Fail(MessageText(msg::logon_store::NotOpen));
    if (!FindUser(userId, user)) return Fail(MessageText(msg::logon_store::NoSuchUser, userId));
    if (std::string error = logon::CheckPassword(newPassword); !error.empty()) return Fail(error);
    if (!PasswordOk(user, oldPassword.data(), static_cast<int>(oldPassword.size()))) {
        return Fail(MessageText(msg::logon_store::WrongPassword, user.id));
    }
    std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id, m_cost);
    // A key that stays on its device (a token) is guarded by the device's PIN, not by this
    // password: only the stored password check changes, and the device is not needed.
    const bool keyStays = user.type == kLogonKeyDevice && device->KeyStaysOnDevice();
    const bool onDevice = user.type == kLogonKeyDevice && !keyStays;
    if (onDevice && !device->IsPresent()) return Fail(MessageText(msg::logon_store::DeviceAbsent, user.id));
    logon::PkeyPtr key = keyStays ? nullptr : OpenPrivateKey(user, oldPassword.data(), oldPassword.size());
    if (!key && !keyStays) return Fail(MessageText(msg::logon_store::KeyCannotOpen, user.id));
    logon::PasswordVerifier verifier = logon::MakePasswordVerifier(newPassword.data(), newPassword.size(), m_cost);
    if (verifier.hash.empty()) return Fail(MessageText(msg::logon_store::CannotMakeVerifier));
    std::string keyPem;
    if (user.type != kLogonKeyDevice) {
        keyPem = logon::ExportPrivateKeyPem(key.get(), newPassword.data(), newPassword.size(), m_cost);
        if (keyPem.compare(0, kEncryptedPemHead.size(), kEncryptedPemHead) != 0) {
            OPENSSL_cleanse(keyPem.data(), keyPem.size());
            return Fail(MessageText(msg::logon_store::CannotProtectKey));
        }
    }
    logon::Transaction tx(m_db);
    logon::Statement update(m_db, "UPDATE users SET verifier = ?1, private_key = ?2 WHERE number = ?3");
    update.Bind(1, logon::EncodeVerifier(verifier)).Bind(3, static_cast<int64_t>(user.number));
    user.type == kLogonKeyDevice ? update.BindNull(2) : update.Bind(2, keyPem);
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    if (!tx.Ok() || !update.Run()) return Fail(MessageText(msg::logon_store::CannotChangePassword, m_db.Error()));
    // A device key under the new password is staged before the commit and made current
    // after it; the device opens either until then (see IKeyDevice::StageKey). A change
    // left unfinished earlier is settled first, so that staging never replaces the only
    // key that opens with the password the store holds.
    if (onDevice && (!device->SettleStagedKey(oldPassword.data(), oldPassword.size()) ||
                     !device->StageKey(key.get(), newPassword.data(), newPassword.size()))) {
        return Fail(MessageText(msg::logon_store::CannotRewriteDevice, user.device));
    }
    // A staged key left by a failed commit is settled by the next change.
    if (!tx.Commit()) return Fail(MessageText(msg::logon_store::CannotChangePassword, m_db.Error()));
    m_db.DropOldPages();
    if (onDevice && !device->CommitStagedKey())
        return Fail(MessageText(msg::logon_store::CannotFinishDevice, user.device));
    if (LogonEqualNoCase(m_sessionUser, user.id)) {
        m_sessionPassword = newPassword;
    }
    return true;
}

// A verifier or private key made in the earlier, cheaper form (PBKDF2, a short salt) is made
// again at this store's cost while the password is at hand. Nothing is said and log-on goes
// on when this fails (a device that is read-only, say): it is tried at the next log-on.
// Kill-safe as a password change: a software key and its verifier change in one transaction;
// a device key is staged before the store's commit and made current after it, and both open
// with the same password.
void LogonStore::RaiseKeyCost(const UserRow& user, std::string_view password) {
    logon::PasswordVerifier verifier;
    const bool verifierOld = logon::DecodeVerifier(user.verifier, verifier) && logon::VerifierNeedsNewCost(verifier);
    const bool onDevice = user.type == kLogonKeyDevice;
    std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id, m_cost);
    std::string deviceKey = onDevice ? device->KeyText() : std::string();
    const bool keyOld = logon::KeyPemNeedsNewCost(onDevice ? deviceKey : user.keyPem);
    OPENSSL_cleanse(deviceKey.data(), deviceKey.size());
    if (!verifierOld && !keyOld) return;

    logon::PkeyPtr key = keyOld ? OpenPrivateKey(user, password.data(), password.size()) : nullptr;
    if (keyOld && !key) return;
    if (verifierOld) verifier = logon::MakePasswordVerifier(password.data(), password.size(), m_cost);
    std::string keyPem;
    if (keyOld && !onDevice) keyPem = logon::ExportPrivateKeyPem(key.get(), password.data(), password.size(), m_cost);
    bool made = (!verifierOld || !verifier.hash.empty()) &&
                (!keyOld || onDevice || keyPem.compare(0, kEncryptedPemHead.size(), kEncryptedPemHead) == 0);

    logon::Transaction tx(m_db);
    // Another process may have changed the password meanwhile: then this one stands aside.
    UserRow now;
    bool ok =
        made && tx.Ok() && FindUser(user.number, now) && now.verifier == user.verifier && now.keyPem == user.keyPem;
    ok = ok && (!keyOld || !onDevice ||
                (device->SettleStagedKey(password.data(), password.size()) &&
                 device->StageKey(key.get(), password.data(), password.size())));
    logon::Statement update(m_db, "UPDATE users SET verifier = ?1, private_key = ?2 WHERE number = ?3");
    update.Bind(1, verifierOld ? logon::EncodeVerifier(verifier) : user.verifier);
    keyOld && !onDevice ? update.Bind(2, keyPem) : (onDevice ? update.BindNull(2) : update.Bind(2, user.keyPem));
    update.Bind(3, static_cast<int64_t>(user.number));
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    ok = ok && update.Run() && tx.Commit();
    if (ok && keyOld && onDevice) device->CommitStagedKey();
    if (ok) m_db.DropOldPages();
}

bool LogonStore::ListUsers(std::vector<LogonUserInfo>& out) {
    out.clear();
    std::vector<UserRow> users;
    if (!ReadUsers(users)) return false;
    for (const auto& user : users) {
        LogonUserInfo info;
        LogonKeyRecord key;
        GetUserRecordByNumber(key, info.record, user.number);
        info.device = user.device;
        info.tokenLabel = user.tokenLabel;
        out.push_back(std::move(info));
    }
    return true;
}

// ---- Records

int LogonStore::GetUserRecords(LogonKeyRecord& key, LogonUserRecord& user, const std::string& userId) {
    UserRow row;
    return FindUser(userId, row) ? GetUserRecordByNumber(key, user, row.number) : 0;
}

int LogonStore::GetUserRecordByNumber(LogonKeyRecord& key, LogonUserRecord& user, int32_t number) {
    UserRow row;
    if (!FindUser(number, row)) return 0;
    FillLogonUserRecords(row.id, row.name, row.email, row.number, row.type, key, user);
    return 1;
}

int LogonStore::GetSignerName(const std::string& userId, std::string& out) {
    UserRow user;
    if (!FindUser(userId, user)) return 0;
    out = KeyTextOf(user.name, user.email);
    return 1;
}

int LogonStore::GetPrivateKeyIndex(Lumo_PrivateKey& out, std::string& userName) {
    UserRow user;
    if (!SessionUser(user)) return 0;
    out.keyNumber = user.number;
    out.name = CertificateNameOf(user.id);
    userName = user.id;
    return 1;
}

std::string LogonStore::GetSenderIdentity(const std::string& userId, char kind) {
    return SenderIdentityOf(userId, kind);
}

// ---- Private keys and signing

int LogonStore::GetPrivateKey(EVP_PKEY** key, const std::string& userId, const char* password, int passwordLength,
                              int& type) {
    if (key == nullptr) return kPrivateKeyUnreadable;
    *key = nullptr;
    UserRow user;
    if (!FindUser(userId, user)) return kPrivateKeyUnknownUser;
    type = user.type;
    if (user.type == kLogonKeyDevice) {
        std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id);
        if (device->KeyStaysOnDevice())
            return PasswordOk(user, password, passwordLength) ? kPrivateKeyOnDevice : kPrivateKeyBadPassword;
        if (!device->IsPresent()) return kPrivateKeyDeviceAbsent;
    }
    // A key kept here encrypted under the password proves the password by opening (the key and
    // the verifier change in one transaction): the verifier, a second key derivation as costly,
    // then only tells why the key did not open. A device may hold a key staged under a newer
    // password, so its users are checked against the verifier first.
    const bool provesPassword =
        user.type != kLogonKeyDevice && user.keyPem.compare(0, kEncryptedPemHead.size(), kEncryptedPemHead) == 0;
    if (!provesPassword && !PasswordOk(user, password, passwordLength)) return kPrivateKeyBadPassword;
    if (password == nullptr || passwordLength < 0) return kPrivateKeyBadPassword;
    logon::PkeyPtr opened = OpenPrivateKey(user, password, static_cast<size_t>(passwordLength));
    if (!opened)
        return provesPassword && !PasswordOk(user, password, passwordLength) ? kPrivateKeyBadPassword
                                                                             : kPrivateKeyUnreadable;
    *key = opened.release();
    return kPrivateKeyOk;
}

// The device signs for the logged-on user only: it was unlocked with that user's password.
int LogonStore::DeviceSign(const std::string& userId, const unsigned char* digest, int digestLength,
                           unsigned char* signature, int* signatureLength) {
    UserRow user;
    if (!SessionUser(user) || !LogonEqualNoCase(user.id, LogonTrim(userId)) || user.type != kLogonKeyDevice ||
        signature == nullptr || signatureLength == nullptr || digest == nullptr ||
        digestLength != static_cast<int>(kLogonDigestLength)) {
        return 0;
    }
    int n = -1;
    if (std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id);
        device->KeyStaysOnDevice()) {
        n = device->SignOnDevice(digest, kLogonDigestLength, signature, kLogonSignatureRoom);
    } else if (logon::PkeyPtr key = OpenPrivateKey(user, m_sessionPassword.data(), m_sessionPassword.size())) {
        n = logon::SignSha1Digest(key.get(), digest, kLogonDigestLength, signature, kLogonSignatureRoom);
    }
    if (n == logon::kDeviceSaid) return kLogonDeviceSaid;
    if (n <= 0) return 0;
    *signatureLength = n;
    return 1;
}

// ---- Session keys

int LogonStore::WrapSessionKey(int length, const unsigned char* keyThenIv, unsigned char* out, int32_t userNumber) {
    UserRow user;
    CertRow cert;
    bool found = FindUser(userNumber, user) && FindCert(CertificateNameOf(user.id), cert);
    return Wrap(found ? &cert : nullptr, length, keyThenIv, out);
}

int LogonStore::WrapSessionKey(int length, const unsigned char* keyThenIv, unsigned char* out,
                               const Lumo_PubCert& recipient) {
    CertRow cert;
    return Wrap(FindCert(recipient.name, cert) ? &cert : nullptr, length, keyThenIv, out);
}

int LogonStore::Wrap(const CertRow* cert, int length, const unsigned char* in, unsigned char* out) {
    if (cert == nullptr || length <= 0 || in == nullptr || out == nullptr) return -1;
    if (!m_wrapKey || m_wrapCertDer != cert->record.der) {
        logon::X509Ptr x509 = logon::CertFromDer(cert->record.der);
        m_wrapKey = logon::PublicKeyOf(x509.get());
        m_wrapCertDer = m_wrapKey ? cert->record.der : std::vector<unsigned char>{};
    }
    return logon::WrapWithPublicKey(m_wrapKey.get(), in, static_cast<size_t>(length), out, kLogonWrapOutRoom);
}

int LogonStore::UnwrapSessionKey(int wrappedLength, const unsigned char* wrapped, unsigned char* out,
                                 const std::string& userId, const std::string& recipientKeyText, int kind,
                                 const char* password, int passwordLength) {
    if (wrappedLength <= 0 || wrapped == nullptr || out == nullptr ||
        !CheckRecipientAccess(userId, recipientKeyText, kind, password, passwordLength)) {
        return -1;
    }
    UserRow user;
    if (!FindUser(userId, user)) return -1;
    if (user.type == kLogonKeyDevice) {
        std::unique_ptr<logon::IKeyDevice> device = logon::KeyDevices().Open(user.device, user.id);
        if (device->KeyStaysOnDevice()) {
            int n = device->UnwrapOnDevice(wrapped, static_cast<size_t>(wrappedLength), out, kLogonWrapOutRoom);
            return n == logon::kDeviceSaid ? kLogonDeviceSaid : n;
        }
    }
    logon::PkeyPtr key = OpenPrivateKey(user, password, static_cast<size_t>(passwordLength));
    if (!key) return -1;
    return logon::UnwrapWithPrivateKey(key.get(), wrapped, static_cast<size_t>(wrappedLength), out, kLogonWrapOutRoom);
}

int LogonStore::CheckRecipientAccess(const std::string& userId, const std::string& recipientText, int /*kind*/,
                                     const char* password, int passwordLength) {
    UserRow user;
    CertRow named;
    return FindUser(userId, user) && ResolveCert(recipientText, named) && named.record.userNumber == user.number &&
                   PasswordOk(user, password, passwordLength)
               ? 1
               : 0;
}
