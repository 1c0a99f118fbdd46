/*
 * Looks up one product on a web service and turns the answer into a filled record. A lookup checks
 * the settings, builds a query carrying an MD5 key, fetches the page while events keep running,
 * decodes its bytes to text, then cuts out each field by name and converts it. Outcomes travel as
 * text, "Ok" meaning success. The connection flag is shared state: an empty page clears it, and
 * lookups then stop early for as long as it stays false.
 */
#include "station/core/RechercheProduit.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Evenements.h"
#include "station/core/Md5.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

const QString kDateParDefaut = QStringLiteral("01/01/2000");

// Encoding keeps a '&', '=' or space inside a value from breaking up the query: "A&B" becomes
// "A%26B". The result is pure ASCII, so the Latin-1 conversion loses nothing.
QString enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

RechercheProduit::RechercheProduit(Station& station) : station_(station) {}

RechercheProduit::~RechercheProduit() = default;

void RechercheProduit::InitFicheProduit(FicheProduit& fiche)
{
    fiche = FicheProduit();
}

// Finds the first, case-sensitive occurrence of champ and returns the trimmed text up to the next
// "<br>", or to the end of the page when none follows. Callers include the '=' in champ, so "Cip="
// does not stop at "Cip2=". With "Cip=3232018<br>Libelle=X", "Cip=" gives "3232018". A missing
// field and an empty one both give an empty string.
QString RechercheProduit::ValeurChampWeb(const QString& page, const QString& champ)
{
    const qsizetype at = page.indexOf(champ);
    if (at < 0 || champ.isEmpty())
        return {};
    const qsizetype start = at + champ.size();
    const qsizetype end = page.indexOf(QLatin1String("<br>"), start);
    return page.mid(start, end < 0 ? -1 : end - start).trimmed();
}

// Reads the number at the start of the text and ignores what follows, so "13.5 mm" gives 14 and
// "12,7" gives 12, the comma ending the number. Halves go to the even neighbour in the default
// rounding mode ("12.5" gives 12). Text without a leading number gives 0.
qint32 RechercheProduit::NombreWeb(const QString& value)
{
    static const QRegularExpression leading(QStringLiteral("^[ \\t]*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = leading.match(value);
    if (!m.hasMatch())
        return 0;
    const double v = std::nearbyint(m.captured(1).toDouble());
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined behaviour.
    if (!(v < static_cast<double>(std::numeric_limits<qint32>::max())))
        return std::numeric_limits<qint32>::max();
    if (!(v > static_cast<double>(std::numeric_limits<qint32>::min())))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(v);
}

// Whatever is not exactly "y" or "Y" counts as "N", including a field absent from the page.
QString RechercheProduit::DrapeauWeb(const QString& value)
{
    return value.toUpper() == QLatin1String("Y") ? QStringLiteral("Y") : QStringLiteral("N");
}

// urlProduits is inserted unencoded and the path brings its own slash, so the base is expected
// without a trailing one.
QString RechercheProduit::AdresseRequete(const QString& urlProduits, const QString& pays, const QString& cip,
                                         const QString& codeClient, const QString& codeMachine,
                                         const QString& cle)
{
    return urlProduits + QStringLiteral("/AccesProd.php") + QStringLiteral("?Funct=ReadProd") +
           QStringLiteral("&Pays=") + enc(pays) + QStringLiteral("&Cip=") + enc(cip) +
           QStringLiteral("&CodeClient=") + enc(codeClient) + QStringLiteral("&CodeMachine=") + enc(codeMachine) +
           QStringLiteral("&Key=") + enc(cle);
}

// Results starting with "Avt:" come from checks made before any request, and "Err:" marks an
// unusable answer; another status from the service is returned unchanged. fiche is modified only
// once the status is "Ok". An empty codeClient is filled in for the caller, even if the lookup
// then fails.
QString RechercheProduit::RechercheProduitInternet(const QString& pays, const QString& cip, QString& codeClient,
                                                   FicheProduit& fiche, const QString& nonUtilise)
{
    Q_UNUSED(nonUtilise);
    Parametres& params = station_.Params();
    if (params.URLProduits.isEmpty())
        return QStringLiteral("Avt: connexion Internet non paramétrée");
    if (!station_.Freres().ConnexionInternetOk)
        return QStringLiteral("Avt: pas connexion Tarvex (Internet)");

    const QString mot = platform::SettingsStore::GetSetting(kApplicationReglages,
                                                            QString::fromLatin1(SectionReglages),
                                                            QString::fromLatin1(CleMotCle));
    if (mot.isEmpty())
        return QStringLiteral("Avt: clé Tarvex non paramétrée");

    // This must precede the hash, since the client code goes into both the key and the query.
    if (codeClient.isEmpty())
        codeClient = params.LitParamBrecom(QStringLiteral("GENERAL"), QStringLiteral("CodeProspect"), QString(),
                                           QString(), false)
                         .toUpper();
    const QString codeMachine = params.LitParamBrecom(QStringLiteral("GENERAL"), QStringLiteral("CodeInstallation"),
                                                      QString(), QString(), false)
                                    .toUpper();
    // The word read from the settings enters the request only through this hash; the order of the
    // three parts is significant.
    const QString cle = MD5Texte(codeClient + mot + cip);

    const QString page = LitPageWeb(AdresseRequete(params.URLProduits, pays, cip, codeClient, codeMachine, cle));
    // An invalid address, a time-out, a network error without a body and an empty answer all
    // arrive here as an empty page.
    if (page.isEmpty()) {
        station_.Freres().ConnexionInternetOk = false;
        if (station_.Freres().AfficheImageInternet)
            station_.Freres().AfficheImageInternet(false);
        return QStringLiteral("Err: liaison impossible");
    }

    const QString status = ValeurChampWeb(page, QStringLiteral("Status="));
    // Without a status the page is not in the expected format, so its raw text is returned for
    // diagnosis.
    if (status.isEmpty())
        return QStringLiteral("Err: brut=") + page;
    if (status != QLatin1String("Ok"))
        return status;

    InitFicheProduit(fiche);
    auto champ = [&page](const char* name) { return ValeurChampWeb(page, QString::fromLatin1(name)); };
    fiche.CodePays = champ("CodePays=");
    fiche.Cip = champ("Cip=");
    fiche.Cip2 = champ("Cip2=");
    fiche.CodeAppel2 = champ("CodeAppel2=");
    fiche.Libelle = champ("Libelle=");
    fiche.Largeur = NombreWeb(champ("Largeur="));
    fiche.Longueur = NombreWeb(champ("Longueur="));
    fiche.Hauteur = NombreWeb(champ("Hauteur="));
    fiche.Poids = NombreWeb(champ("Poids="));
    fiche.DateModifMesure = champ("DateModifMesure=");
    // A date with day and month zero does not exist in the calendar, so it is replaced; an empty
    // value is left empty.
    if (fiche.DateModifMesure == QLatin1String("00/00/0000 00:00:00"))
        fiche.DateModifMesure = kDateParDefaut;
    fiche.TrailBre2P = champ("TrailBre2P=");
    fiche.TrailBre2G = champ("TrailBre2G=");
    fiche.PuissancePreconise = champ("PuissancePreconise=");
    fiche.TempsPreconise = champ("TempsPreconise=");
    fiche.Automatisable = DrapeauWeb(champ("Automatisable="));
    fiche.Robotisable = DrapeauWeb(champ("Robotisable="));
    fiche.InFrigo = DrapeauWeb(champ("InFrigo="));
    fiche.Generique = DrapeauWeb(champ("Generique="));
    fiche.Laboratoire = champ("Laboratoire=");
    fiche.CodeEquivGNR = champ("CodeEquivGNR=");
    fiche.Fragile = DrapeauWeb(champ("Fragile="));
    fiche.NSFP = DrapeauWeb(champ("NSFP="));
    fiche.RemplacerPar = champ("RemplacerPar=");
    fiche.SensIntroduction = champ("SensIntroduction=");
    fiche.IndiceFiabilite = NombreWeb(champ("IndiceFiabilite="));
    fiche.DateModif = champ("DateModif=");
    fiche.DateMAJImg = champ("DateMAJImg=");
    if (fiche.DateMAJImg.isEmpty())
        fiche.DateMAJImg = kDateParDefaut;
    fiche.HistoModif = champ("HistoModif=");
    return QStringLiteral("Ok");
}

// Passing an empty client code makes the lookup use the CodeProspect parameter. The text shown to
// the operator is also the return value.
QString RechercheProduit::EssaiRecherche()
{
    FicheProduit fiche;
    QString codeClient;
    const QString result = RechercheProduitInternet(station_.Params().PaysClient, QStringLiteral("3232018"),
                                                    codeClient, fiche);
    const QString text = result != QLatin1String("Ok")
                             ? result
                             : fiche.Cip + QLatin1Char(' ') + fiche.Libelle + QLatin1Char(' ') + fiche.HistoModif;
    station_.Operator().MsgBox(text);
    return text;
}

// A recognised charset in the header decides the decoding. Otherwise the bytes are tried as UTF-8,
// then read as Latin-1, which accepts every byte: a lone E9 is invalid UTF-8 and becomes "é".
QString RechercheProduit::TextePage(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = type.mid(at + 8);
        const qsizetype semi = charset.indexOf(';');
        if (semi >= 0)
            charset.truncate(semi);
        charset = charset.trimmed();
        charset.replace('"', QByteArray());
        if (charset == "utf-8" || charset == "utf8")
            return QString::fromUtf8(body);
        if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
            return QString::fromLatin1(body);
        if (charset == "windows-1252" || charset == "cp1252") {
            // Support for this encoding depends on how Qt was built, hence the validity test;
            // Latin-1 differs from it only for bytes 80 to 9F.
            QStringDecoder d("windows-1252");
            if (d.isValid())
                return d.decode(body);
            return QString::fromLatin1(body);
        }
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

void RechercheProduit::message(const QString& text)
{
    station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" recherche produit internet : ") +
                                       text);
}

// Blocks its caller but lets events through, so other handlers can run before it returns. Failures
// are reported as messages and show in the result only as an empty string, unless the server sent
// an error page.
QString RechercheProduit::LitPageWeb(const QString& url)
{
    // An address without a scheme is taken as HTTP, as the original's transfer control did.
    QUrl address(url.contains(QLatin1String("://")) ? url : QStringLiteral("http://") + url);
    if (!address.isValid() || address.host().isEmpty()) {
        message(QStringLiteral("adresse du site produits invalide"));
        return {};
    }
    // The manager is created at the first request and reused by later ones.
    if (!reseau_)
        reseau_ = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("PrjUlmix/") + station_.VersionLogiciel);
    QNetworkReply* reply = reseau_->get(request);

    // The original fetched synchronously; here the wait keeps events flowing, bounded by a
    // time-out of our own.
    Traces& traces = station_.Messages();
    const double start = traces.Chrono();
    while (!reply->isFinished() && traces.Chrono() - start < DelaiMaxPageMs)
        traces.Attente(10);

    QByteArray body;
    if (!reply->isFinished()) {
        // body stays empty after an abort, which the caller treats as a lost connection.
        reply->abort();
        message(QStringLiteral("pas de réponse de ") + address.host() + QStringLiteral(" en ") +
                QString::number(DelaiMaxPageMs / 1000.0) + QStringLiteral(" s"));
    } else {
        // The attribute is unset when no HTTP answer came, which gives 0 and leaves the code out
        // of the message.
        const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
            message(QStringLiteral("erreur ") + QString::fromLatin1(key ? key : "?") +
                    (http != 0 ? QStringLiteral(" (HTTP ") + QString::number(http) + QLatin1Char(')') : QString()) +
                    QStringLiteral(" de ") + address.host());
        }
        // The body of an HTTP error page is still the service's answer.
        body = reply->readAll();
    }
    // Must be read before the reply is deleted; when the header is absent, TextePage works from
    // the bytes alone.
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    Evenements::Traite();
    Evenements::Traite();
    delete reply;
    return TextePage(body, contentType);
}
