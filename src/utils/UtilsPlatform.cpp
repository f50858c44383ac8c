/*
 * Supplies the machine identifier, the product version read from an XML component list, and the
 * check of the master password. No password is stored: writeMasterKeyChecker keeps an encrypted
 * text made of a random string and its SHA-256, and validMasterKey decrypts it with the password
 * given and lets checkerMatches test whether both halves still agree. Checker and salt are kept
 * through Config and belong together.
 */
#include "Config.h"
#include "crypto/RSAEncryption.h"
#include "dialogs/Utils.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSysInfo>

namespace {

const QString kProductName = QStringLiteral("Valmorinde");

// An element without children gives an empty text, since a null node has an empty value.
QString firstChildText(const QDomElement &element)
{
    return element.firstChild().nodeValue();
}

} // namespace

QString Utils::machineID()
{
    return QString::fromUtf8(QSysInfo::machineUniqueId());
}

QString Utils::getComponentsVersion()
{
    QFile file(QDir::homePath() + QStringLiteral("/signer-valmorinde/components.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo().noquote() << "Error while loading components.xml file; version will not be "
                             "informed on the system tray";
        return {};
    }
    QDomDocument document;
    document.setContent(&file);
    file.close();

    QString candidate;
    QString result;
    const QDomElement root = document.documentElement();
    for (QDomElement package = root.firstChildElement(QStringLiteral("Package")); !package.isNull();
         package = package.nextSiblingElement(QStringLiteral("Package"))) {
        for (QDomElement item = package.firstChildElement(); !item.isNull();
             item = item.nextSiblingElement()) {
            if (item.tagName() == QLatin1String("Title")) {
                // Assigning here drops what the previous package left. Title has to come before
                // Version: "Valmorinde Desktop" and "2.1" become "Valmorinde Desktop 2.1".
                candidate = firstChildText(item) + QLatin1Char(' ');
            } else if (item.tagName() == QLatin1String("Version")) {
                candidate += firstChildText(item);
                qInfo().noquote() << candidate;
                // The last package that contains the product name wins; with none the result stays
                // empty.
                if (candidate.contains(kProductName))
                    result = candidate;
            }
        }
    }
    return result;
}

bool Utils::validMasterKey(QString password)
{
    const QString checker = Config::getConfigValue(QStringLiteral("password_checker")).toString();
    const QString salt = Config::getConfigValue(QStringLiteral("salt")).toString();
    // Without a stored checker there is nothing to test against, so any password is refused before
    // decrypting.
    if (checker.isEmpty())
        return false;
    RSAEncryption rsa;
    return checkerMatches(
        rsa.dencrypt_with_password(QByteArray::fromBase64(checker.toLatin1()), password, salt));
}

bool Utils::checkerMatches(const QString &decryptedChecker)
{
    if (decryptedChecker.isEmpty())
        return false;
    // Base64 contains no colon, so the digest half adds no extra part to the split.
    const QStringList parts = decryptedChecker.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    const QByteArray digest =
        QCryptographicHash::hash(parts.at(0).toUtf8(), QCryptographicHash::Sha256);
    return parts.at(1) == QString::fromLatin1(digest.toBase64());
}

void Utils::writeMasterKeyChecker(const QString &password)
{
    RSAEncryption rsa;
    const QString random = rsa.getRandomString(100, 150);
    const QString salt = rsa.getRandomString(20, 40);
    const QByteArray digest =
        QCryptographicHash::hash(random.toUtf8(), QCryptographicHash::Sha256).toBase64();
    const QByteArray checker =
        rsa.encrypt_with_password(random + QLatin1Char(':') + QString::fromLatin1(digest), password,
                                  salt)
            .toBase64();
    // Both values change together: the new checker can be decrypted just with the salt it was made
    // with.
    Config::setConfigValue(Config::PASSWORD_CHECKER, QString::fromLatin1(checker));
    Config::setConfigValue(Config::SALT, salt);
}
