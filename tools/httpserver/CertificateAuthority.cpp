/*
 * Makes throwaway X.509 identities in memory with OpenSSL: a self-signed authority when
 * constructed, then server certificates signed by it on request. The authority is kept as PEM text
 * in m_identity, so issue() parses the certificate and key back from it before signing. Both paths
 * share the same helpers and the same order: key, subject and issuer names, extensions that read
 * them, and the signature last, since it covers everything before it. Checked steps that fail
 * surface as std::runtime_error through require().
 */
#include "httpserver/LocalServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace LocalHttp {
namespace {

// Puts the OpenSSL free function into the pointer type, so the objects are released on every exit,
// including when require() throws.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("LocalHttp certificates: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

// The BIO keeps ownership of data, so the bytes are copied out by size before the caller's BIO is
// freed.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, std::size_t(size));
}

std::string keyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the key unencrypted, which is why issue() can read it back without a
    // passphrase.
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "key PEM");
    return bioText(bio.get());
}

std::string certificateText(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    return bioText(bio.get());
}

// The value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context supplies
// what some values refer to: "hash" reads the certificate's public key and "keyid:always" reads
// the issuer's key identifier, so both must be set beforehand.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "extension");
    // X509_add_ext appends a copy (-1 means at the end), so the local extension is still ours to
    // free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for subject name commonName and key, valid from yesterday for 30 days; the
// caller adds extensions and signs.
CertificatePtr newCertificate(const std::string& commonName, EVP_PKEY* key) {
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the DER form within 16 bytes, as a set bit would need a zero byte
    // in front: 0xC5 becomes 0x45.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Both offsets count from now, in seconds: -86400 and +2592000. The early start tolerates a
    // client whose clock runs behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_pubkey(certificate.get(), key);
    return certificate;
}

bool isIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

} // namespace

CertificateAuthority::CertificateAuthority(const std::string& commonName) {
    KeyPtr key = newKey();
    CertificatePtr certificate = newCertificate(commonName, key.get());
    // Issuer equal to subject, together with signing by its own key below, makes this a
    // self-signed root.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // issue() depends on this identifier: its "keyid:always" extension fails when the issuer has
    // none.
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "CA signature");
    m_identity = {certificateText(certificate.get()), keyPem(key.get())};
}

CertificateAuthority::~CertificateAuthority() = default;

void CertificateAuthority::writeCertificate(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << m_identity.certificatePem;
    // Flushing before the test brings out errors still held in the buffer; a file that failed to
    // open is caught here too.
    require(bool(file.flush()), "writing the CA file");
}

// Each call makes a new key and leaves the authority unchanged. The first name also becomes the
// subject's common name.
Identity CertificateAuthority::issue(const std::vector<std::string>& names) const {
    BioPtr caCertificateBio(
        BIO_new_mem_buf(m_identity.certificatePem.data(), int(m_identity.certificatePem.size())));
    BioPtr caKeyBio(BIO_new_mem_buf(m_identity.keyPem.data(), int(m_identity.keyPem.size())));
    CertificatePtr caCertificate(
        PEM_read_bio_X509(caCertificateBio.get(), nullptr, nullptr, nullptr));
    KeyPtr caKey(PEM_read_bio_PrivateKey(caKeyBio.get(), nullptr, nullptr, nullptr));
    require(caCertificate && caKey, "reading the CA");

    std::string alternativeNames;
    for (const std::string& name : names)
        alternativeNames += (alternativeNames.empty() ? "" : ",") +
                            std::string(isIpAddress(name) ? "IP:" : "DNS:") + name;
    // An empty list must stop here, because names.front() below needs at least one entry.
    require(!alternativeNames.empty(), "a certificate needs a name");

    KeyPtr key = newKey();
    CertificatePtr certificate = newCertificate(names.front(), key.get());
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(caCertificate.get()));
    X509* issuer = caCertificate.get();
    addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always");
    addExtension(certificate.get(), issuer, NID_subject_alt_name, alternativeNames);
    // Signed with the authority's key, not the new one, so that clients trusting the CA
    // certificate accept it.
    require(X509_sign(certificate.get(), caKey.get(), EVP_sha256()) > 0, "signature");
    return {certificateText(certificate.get()), keyPem(key.get())};
}

} // namespace LocalHttp
