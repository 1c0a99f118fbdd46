#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Station;

// One line of the error list: its text and the row it shows (0 for the header lines).
struct LigneErreur {
    QString texte;
    qint32 id = 0;
};

// A display line of the error list, 89 characters in a fixed-pitch font: date "DD/HH:MM",
// label or code, place, function, message and code, each cut to its column; "|" separates
// the columns of an unread row, "®" those of a row already read.
QString LigneListeErreurs(const QDateTime& date, const QString& libelleOuCip, const QString& lieu, qint32 posX,
                          const QString& fonction, const QString& msg, qint32 codeErreur, bool lue);

// The station's errors and warnings met on its places (table ULX_ListeErreurs): adding a row,
// the list of this station's unread rows the main window shows in tab 1 of its message
// area, their acknowledgement and the purge of old rows. The window shows this model: the
// list's lines and back colour, the tab's visibility and caption; it follows Changed and
// the tab selections asked for.
// A failing statement stops the operation and comes back to the caller, unhandled.
class ListeErreurs : public QObject {
    Q_OBJECT
public:
    explicit ListeErreurs(Station& station) : station_(station) {}

    // Adds an unread row for this station and shows the list. A place given as "lieu-x"
    // with posX 0 is stored as its place and its X.
    platform::DbError AjoutErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                                  const QString& fonction, qint32 codeErreur, const QString& msg);
    // The two halves of AjoutErreur, for a caller that writes the row inside its own
    // transaction and shows it once that is committed.
    platform::DbError InsereErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                                   const QString& fonction, qint32 codeErreur, const QString& msg);
    platform::DbError MontreNouvelleErreur();
    // Rebuilds the list, newest first: the unread rows of this station, or all of them while
    // Chk_ForceAffErreur is ticked. bascule switches the second column between product
    // labels ("L") and product codes ("C").
    platform::DbError AfficheListeErreurs(bool bascule);
    // Marks one row read (id 0, a header line, marks nothing) and refreshes the list.
    platform::DbError MarqueErreurLue(qint32 id);
    // Marks the row of that ID_erreur read, and only that: the list is not refreshed.
    static platform::DbError MarqueLigneLue(platform::Database& db, const QVariant& id);
    // Marks this station's unread rows read: all of them, or with zoneChargementSeule only
    // those of the station's first loading-zone cabinet. Refreshes the list.
    platform::DbError MarqueErreursLues(bool zoneChargementSeule);
    // Deletes this station's rows older than jours days and refreshes the list.
    platform::DbError PurgeErreurs(qint32 jours);

    // Layout of the second column: "L" label, "C" code; empty counts as "L".
    QString ModeListeErreurs;
    // The tab's caption as designed, kept the first time errors are listed.
    QString TitreOngletErreurs;

    // What the window shows.
    [[nodiscard]] const QList<LigneErreur>& Lignes() const { return lignes_; }
    // Back colour of the list, 0xBBGGRR.
    [[nodiscard]] unsigned CouleurFond() const { return couleurFond_; }
    [[nodiscard]] bool OngletVisible() const { return ongletVisible_; }
    [[nodiscard]] const QString& TitreOnglet() const { return titreOnglet_; }
    // The window gives the tab's caption as it stands before the first list.
    void SetTitreOnglet(const QString& titre) { titreOnglet_ = titre; }

    static constexpr unsigned kJaune = 0x00FFFF;
    static constexpr unsigned kRougeClair = 12640511; // 0xC0E0FF: red 255, green 224, blue 192

    static const QString& EnTete();

signals:
    void Changed();
    // The window selects this tab of the message area.
    void SelectionneOnglet(int index);
    // The window gives the focus back to the delivery code entry while its frame is shown.
    void RetourSaisieCode();

private:
    Station& station_;
    QList<LigneErreur> lignes_;
    unsigned couleurFond_ = kRougeClair;
    bool ongletVisible_ = false;
    QString titreOnglet_;
};
