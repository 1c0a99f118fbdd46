#pragma once

#include "station/stock/OperationsStock.h"

#include <QBuffer>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

// The station's text reports: the positions summary and the restock voucher (files under
// Temp/ opened for the operator), the count of the references only the robot holds and the
// report of the products whose robot quantity is not automatic, the information report and
// the ejection statistics (texts for the message zone and the text list window).
// One object lives as long as the program: it knows which report is being written.
//
// A report that cannot be written (a failing statement, a Temp folder it cannot write) says
// so in the message zone and leaves the previous file as it was; in every case its busy flag
// is cleared and its button enabled again.
class Editions : public OperationsStock {
public:
    explicit Editions(Station& station) : OperationsStock(station) {}

    // The buttons the reports disable while they write.
    static QString BoutonResumePositions() { return QStringLiteral("Bt_EditionResumePositionBrelith_Ulmix"); }
    static QString BoutonBonReassort() { return QStringLiteral("Bt_Edition_Bon_Reassort"); }
    static QString BoutonRefPasEnModeAuto() { return QStringLiteral("Bt_Ed_Ref_StockMaxUlmixNonAuto"); }
    // The main window's occupancy bar, whose value the information report sets.
    static QString BarreOccupation() { return QStringLiteral("Bar_TauxOccupationUlmix"); }

    // The report files under the base folder.
    QString FichierResumePositions(bool robotSeul) const;
    QString FichierBonReassort() const;
    QString FichierRefPasEnModeAuto() const;

    // Busy flags: 0 the positions summary, 1 the restock voucher.
    std::array<bool, 2> EditionEnCours{};

    // The date and time the reports print.
    std::function<QDateTime()> Maintenant = [] { return QDateTime::currentDateTime(); };

    // Every product's machine chutes and shelf places (robotSeul: only the products this
    // station holds boxes of, with shelf places).
    void EditionResumePositions(bool robotSeul);
    // The products kept in reserve in this station's machine chutes that are at their
    // minimum, with what to bring from outside. "*" for either cabinet or the family means
    // no bound; tri "LIBELLE", "CIP" or "POSITION" (any other text: the table's key order).
    void EditionBonReassort(const QString& premierMeuble, const QString& dernierMeuble, const QString& famille,
                            const QString& tri);

    // References of which the box table holds boxes and the dispensing machine no chute
    // (codes after "0000009"); boites gets their boxes. 0 and 0 on a failing statement
    // (DerniereErreur).
    qint32 CompteRefUlmixSeul(qint32& boites);
    // The products to be loaded whose robot quantity is set by hand.
    void EditionRefPasEnModeAuto();

    // The information report: to the message zone, and with affiche to the text list window;
    // the occupancy bar takes the shelf occupancy.
    void EditionInfos(bool affiche);
    // This station's ejections per day, newest first, at most limite + 1 days, with their
    // running mean; with affiche the long form goes to the text list window. The short form
    // ("13/12/26(42) 12/12/26(37) ") is returned.
    QString EditionNbEjections(bool affiche, qint32 limite);

private:
    // A report being written: its lines in memory, its file written whole once they are all
    // there, so that a failure (a full disk above all) leaves the earlier file as it was.
    struct Fichier {
        QString chemin;
        QBuffer lignes;
    };

    // The run of a report that refuses to start twice (rapport: its busy flag) or beside a
    // gripper function: its button off meanwhile, its file written by ecrit (the empty text,
    // or what went wrong), then ended as Termine says.
    void Lance(int rapport, const QString& bouton, const QString& dejaEnCours, const QString& chemin,
               const std::function<QString(QIODevice&)>& ecrit);
    // Starts the report's file, in memory until Termine writes it.
    static void Ouvre(Fichier& fichier, const QString& chemin);
    // Ends a report: the failure said, or the file written whole and opened.
    void Termine(Fichier& fichier, const QString& erreur);
    QString EcritResumePositions(QIODevice& fichier, bool robotSeul);
    QString EcritBonReassort(QIODevice& fichier, const QString& premierMeuble, const QString& dernierMeuble,
                             const QString& famille, const QString& tri);
    QString EcritRefPasEnModeAuto(QIODevice& fichier);
};
