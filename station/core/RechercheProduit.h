#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class Station;

// A product as the online product base Tarvex describes it; the defaults are those of a
// reset record (InitFicheProduit). Flags are "Y" or "N".
struct FicheProduit {
    QString CodePays;
    QString Cip;
    QString Cip2;
    QString CodeAppel2;
    QString Libelle;
    qint32 Largeur = 0;  // mm
    qint32 Longueur = 0; // mm
    qint32 Hauteur = 0;  // mm
    qint32 Poids = 0;
    QString DateModifMesure;
    QString TrailBre2P;
    QString TrailBre2G;
    QString PuissancePreconise;
    QString TempsPreconise;
    QString Automatisable = QStringLiteral("Y");
    QString Robotisable = QStringLiteral("Y");
    QString InFrigo = QStringLiteral("N");
    QString Generique = QStringLiteral("N");
    QString Laboratoire;
    QString CodeEquivGNR;
    QString Fragile = QStringLiteral("N");
    QString NSFP = QStringLiteral("N");
    QString RemplacerPar;
    QString SensIntroduction;
    qint32 IndiceFiabilite = 0;
    QString DateModif;
    QString DateMAJImg;
    QString HistoModif;
};

// The lookup of one product in the online product base, over HTTP:
//   <URLsiteProduits>/AccesProd.php?Funct=ReadProd&Pays=..&Cip=..&CodeClient=..&CodeMachine=..&Key=..
// answered by a page of fields "name=value<br>". Every value put into the address is
// percent-encoded (UTF-8).
//
// The key is MD5Texte(customer code + fixed word + CIP). The fixed word is agreed with the
// service and is the same for every installation; it is not in the code: it is read from the
// settings store, application "VBulmix", section "TARVEX", key "MotCleProduits" (the
// installation writes it; the value agreed with our stand-in is in peers/productbase/README.md).
// Without it no request is sent. The word is never logged or shown, and neither is the
// address of a request.
class RechercheProduit {
public:
    static constexpr const char* SectionReglages = "TARVEX";
    static constexpr const char* CleMotCle = "MotCleProduits";

    explicit RechercheProduit(Station& station);
    ~RechercheProduit();
    RechercheProduit(const RechercheProduit&) = delete;
    RechercheProduit& operator=(const RechercheProduit&) = delete;

    // Our own time-out of a page fetch (the original set none), in ms.
    int DelaiMaxPageMs = 15000;

    // Looks `cip` up for the country `pays`: "Ok" with `fiche` filled; otherwise an "Avt:" or
    // "Err:" text, or the service's own status (fiche then left as it was). An empty
    // `codeClient` comes back as the customer code used (CodeProspect in capitals). The fifth
    // argument is one the callers pass and the lookup does not use.
    QString RechercheProduitInternet(const QString& pays, const QString& cip, QString& codeClient,
                                     FicheProduit& fiche, const QString& nonUtilise = QString());

    // The test button "BT essai": looks up the CIP 3232018 for PaysClient and shows the result
    // (or Cip, Libelle and HistoModif) in a message box. Returns the text shown.
    QString EssaiRecherche();

    // Fetches an address and returns the page as text; empty when nothing came (refused,
    // failed, timed out). The wait processes events; transfer errors are written to the
    // message zone without the address.
    QString LitPageWeb(const QString& url);

    static void InitFicheProduit(FicheProduit& fiche);
    // The value of a field (name including "="): after its first occurrence, up to the next
    // "<br>" or the end, trimmed; empty when the name is absent.
    static QString ValeurChampWeb(const QString& page, const QString& champ);
    // The request address for these values (each percent-encoded).
    static QString AdresseRequete(const QString& urlProduits, const QString& pays, const QString& cip,
                                  const QString& codeClient, const QString& codeMachine, const QString& cle);
    // A number field: the number at the start (blanks skipped, "." as decimal point),
    // rounded half to even, clamped to 32 bits; 0 when the value begins with no number.
    static qint32 NombreWeb(const QString& value);
    // A flag field: "Y" when the value is "y" or "Y", else "N".
    static QString DrapeauWeb(const QString& value);
    // The page's bytes as text: the charset of the Content-Type when it names one we know,
    // else UTF-8 when the bytes are valid UTF-8, else Latin-1 (the service's code page).
    static QString TextePage(const QByteArray& body, const QByteArray& contentType);

private:
    void message(const QString& text);

    Station& station_;
    std::unique_ptr<QNetworkAccessManager> reseau_;
};
