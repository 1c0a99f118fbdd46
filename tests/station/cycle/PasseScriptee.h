/*
 * Runs the automatic cycle of CycleAuto without its real operations, so a test can dictate each
 * step's outcome and read back what was called. The overrides in PasseScriptee funnel through
 * Reponse, which logs the call, lets the test act, then hands over a scripted or default answer;
 * Base and Compte turn that text into error and count arguments. CycleAutomatiqueTest builds the
 * station parts and wires the event and caption hooks to its own lists. A test fills reponses and
 * ticks options first, calls Passe, then inspects the log, the end text and nature.
 */
#pragma once

#include "station/cycle/CycleAutomatique.h"
#include "station/core/Station.h"
#include "station/cycle/ListeEjections.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/Robot.h"
#include "tests/support/StockFixture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

// The pass over scripted duties: every operation it calls answers from a queue of answers
// (a default once the queue is empty) and is written into a log, with the control the pass
// had highlighted when it called it. A turn begins at the laser board's version request.
class PasseScriptee : public CycleAuto {
public:
    using CycleAuto::CycleAuto;

    QStringList journal;
    // Keyed by the full logged text, arguments included: an answer for ejecting index 5 goes under
    // "ejecte 5", not "ejecte". Answers are consumed in order, one per call.
    QHash<QString, QStringList> reponses;
    // Called at the head of each turn (from 1); returns true to untick the cycle box there.
    std::function<bool(int tour)> arret = [](int tour) { return tour > 1; };
    int tours = 0;
    // Called in each operation, after it is logged: an operator acting during a step.
    std::function<void(const QString& operation)> pendant;

    // The order matters: the entry is in the log before pendant runs, and the answer is looked up
    // after it. A callback can therefore queue the answer to the very call it is reacting to, and
    // no iterator is held while it changes the hash.
    QString Reponse(const QString& operation, const QString& defaut)
    {
        journal << operation;
        if (pendant)
            pendant(operation);
        auto it = reponses.find(operation);
        if (it == reponses.end() || it->isEmpty())
            return defaut;
        return it->takeFirst();
    }

    // An answer "db:texte" is a failed statement behind the text.
    static QString Base(const QString& r, platform::DbError& erreur)
    {
        // Without the prefix erreur is left as the caller passed it. With it, "db:timeout" gives
        // number 1, and "timeout" as both the error text and the returned text.
        if (!r.startsWith(QLatin1String("db:")))
            return r;
        erreur.number = 1;
        erreur.text = r.mid(3);
        return r.mid(3);
    }

    // An answer "texte|n" gives n in the count argument.
    static QString Compte(const QString& r, qint32& n)
    {
        // With no bar, n keeps its value, so callers that need a known count must set it first.
        // "Ok|4" gives n = 4 and returns "Ok"; a count that is not a number gives 0.
        const qsizetype barre = r.indexOf(QLatin1Char('|'));
        if (barre < 0)
            return r;
        n = r.mid(barre + 1).toInt();
        return r.left(barre);
    }

protected:
    bool CdeGripper(const QString& mot, qint32& status) override
    {
        const QString r = Reponse(mot, QStringLiteral("true|0"));
        // Cleared first because a scripted answer without a bar would leave the caller's old
        // status in place. "false|3" returns false with status 3.
        status = 0;
        return Compte(r, status) == QLatin1String("true");
    }
    QString VideGripperDansPoubelle(platform::DbError& erreur) override
    {
        return Base(Reponse(QStringLiteral("poubelle"), QStringLiteral("Ok")), erreur);
    }
    QString VersionLasers() override
    {
        // Counted before arret is asked, so the first turn is seen as 1. The version request is
        // still logged and answered on the turn that unticks the box.
        ++tours;
        if (arret(tours))
            station().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
        return Reponse(QStringLiteral("version"), QStringLiteral("v1.0"));
    }
public:
    bool EtatSecurite(bool trace, QString& texte, QString& codes) override
    {
        // The traced and the plain check have separate keys, so a test can script and count them
        // apart. Any text other than "true" is a refusal whose first two characters become codes:
        // "12 porte" gives codes "12" and returns false.
        texte = Reponse(trace ? QStringLiteral("securite trace") : QStringLiteral("securite"), QStringLiteral("true"));
        codes = texte == QLatin1String("true") ? QString() : texte.left(2);
        return texte == QLatin1String("true");
    }

protected:
    qint32 rechSiEject(qint32& indexDetail, QString& sortie, QString& libelle, QString& colonne, qint32& quantite,
                       qint32& nbBoites, platform::DbError& erreur) override
    {
        // Written straight to the log, so pendant is not called for this bracketed entry; it
        // always sits just before its "rech" entry.
        journal << QStringLiteral("[") + ControleSurligne() + QStringLiteral("]");
        const QString r = Reponse(QStringLiteral("rech"), QStringLiteral("0"));
        // A failed search returns 0 before the output arguments are touched, so the caller keeps
        // its own values in them.
        if (r.startsWith(QLatin1String("db:"))) {
            erreur.number = 1;
            erreur.text = r.mid(3);
            return 0;
        }
        // Fixed values for a found ejection. EjecteBoite checks that 77, "S1" and 2 come back
        // unchanged, so the two methods must be changed together.
        indexDetail = 77;
        sortie = QStringLiteral("S1");
        libelle = QStringLiteral("LIB");
        colonne = QStringLiteral("E0101-300");
        quantite = 3;
        nbBoites = 2;
        return r.toInt();
    }
    QString EjecteBoite(qint32 index, qint32 nbBoites, const QString& sortie, qint32 indexDetail,
                        platform::DbError& erreur) override
    {
        EXPECT_EQ(nbBoites, 2);
        EXPECT_EQ(sortie, QStringLiteral("S1"));
        EXPECT_EQ(indexDetail, 77);
        return Base(Reponse(QStringLiteral("ejecte ") + QString::number(index), QStringLiteral("Ok")), erreur);
    }
    QString ChargeGripperCompletMB(const QString& source, bool reassort, const QString& destination,
                                   platform::DbError& erreur) override
    {
        EXPECT_FALSE(reassort);
        // Source and destination are joined without a separator, and a script key must be written
        // the same way.
        return Base(Reponse(QStringLiteral("charge ") + source + destination, QStringLiteral("Avt:X60-rien")), erreur);
    }
    QString Range1BoiteDuGripper(const QString& destination, const QString&, platform::DbError& erreur) override
    {
        return Base(Reponse(QStringLiteral("range ") + destination, QStringLiteral("Avt:R00-vide")), erreur);
    }
    QString ReassortInterne(qint32& nb, platform::DbError& erreur) override
    {
        // Compte runs first and strips the count, then Base looks for the failure prefix, so
        // "db:panne|2" yields both nb = 2 and the error "panne". The default "Ok" leaves nb alone.
        return Base(Compte(Reponse(QStringLiteral("reassort"), QStringLiteral("Ok")), nb), erreur);
    }
    QString InventaireAutomate(qint32& nb, platform::DbError& erreur) override
    {
        return Base(Compte(Reponse(QStringLiteral("inventaire"), QStringLiteral("Ok")), nb), erreur);
    }
    QString OptimiseRangementHauteur(qint32 gain, qint32& deplacees, platform::DbError& erreur) override
    {
        return Base(Compte(Reponse(QStringLiteral("reorganise ") + QString::number(gain), QStringLiteral("Ok")),
                           deplacees),
                    erreur);
    }
    QString demDeplXZ(qint32 x, qint32 z) override
    {
        // The log entry "depl" carries no coordinates, so the targets are kept here, in call
        // order. They are stored before Reponse, so pendant already sees the new target.
        cibles.append({x, z});
        return Reponse(QStringLiteral("depl"), QStringLiteral("Ok"));
    }
    QString DeplGripperPositionRepos() override { return Reponse(QStringLiteral("repos"), QStringLiteral("Ok")); }
    // The end of a pass: the next pass counts its turns from 1.
    void LasersEteints() override
    {
        (void)Reponse(QStringLiteral("lasers off"), QString());
        // Reset after the entry is logged, so a pendant callback reacting to "lasers off" can
        // still read the number of turns made.
        tours = 0;
    }

public:
    QList<QPair<qint32, qint32>> cibles;
    // Must be set before station() is used, since that dereferences it unchecked; the fixture's
    // constructor does so.
    Station* st = nullptr;
    Station& station() { return *st; }
};


// Station 1 with the cycle's duties all unticked, a scripted pass over it.
class CycleAutomatiqueTest : public StockTest {
protected:
    // Starts each test from a known state: the listed duties are off, so a test ticks just those
    // it wants to see in the log.
    CycleAutomatiqueTest()
    {
        passe.st = &s();
        for (const char* nom : {"ChkAutoExeCdeExt", "ChkAutoEventsExceptionnel", "ChkAutoRangeBoiteDuTampon",
                                "ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate", "Chk_AutoReorganisation",
                                "ChkAutoDemoEtagVersTampon", "ChkDemoDeplAleatoire", "ChkAutoPositionRepos"})
            s().Options().SetValue(QString::fromLatin1(nom), false);
        s().Options().SetText("Txt_ParamAutoReorganisation", "20");
        passe.AfficheNomFenetre = [this](const QString& etat) { captions << etat; };
        // Reads the head of the list without removing it; an empty string means no event is
        // waiting.
        passe.Evenements.Premier = [this] { return evenements.isEmpty() ? QString() : evenements.first(); };
        passe.Evenements.Execute = [this](const QString& item, platform::DbError& erreur) {
            return passe.Base(passe.Reponse("event " + item, "Ok"), erreur);
        };
        // Removes the head only if it is still the given item, so an event put in front during the
        // execution is not lost in its place.
        passe.Evenements.RetirePremierSi = [this](const QString& item) {
            if (!evenements.isEmpty() && evenements.first() == item)
                evenements.removeFirst();
        };
    }

    QString Passe(bool refaireRef = false, bool viderGripper = false)
    {
        // Only the turn count restarts here. The log, targets, captions and unused answers carry
        // over, so a test that runs two passes sees both in one journal.
        passe.tours = 0;
        const FinPasse fin = passe.CycleAutomatique(refaireRef, viderGripper);
        nature = fin.Nature;
        return fin.Texte;
    }
    void Coche(const QString& nom, bool coche = true) { s().Options().SetValue(nom, coche); }
    qint64 Maintenant() const { return t.clock.nowMs(); }
    // The log from the first entry that begins with debut.
    QStringList Operations(const QStringList& garder) const
    {
        // Keeps, in log order, the entries that begin with one of the given prefixes. The break
        // stops an entry that matches two prefixes, such as "r" and "range", from being listed
        // twice.
        QStringList out;
        for (const QString& l : passe.journal)
            for (const QString& g : garder)
                if (l.startsWith(g)) {
                    out << l;
                    break;
                }
        return out;
    }
    bool Son() const { return t.op.zone.contains("FinCycleAutomatique"); }

    // These three are declared ahead of passe because members are built in declaration order and
    // passe is constructed from them.
    Robot robot{s()};
    CarteLasers lasers{s()};
    ListeEjections ejections{s()};
    PasseScriptee passe{s(), robot, lasers, ejections};
    QStringList evenements;
    QStringList captions;
    // The kind of the last pass's end.
    NatureFin nature = NatureFin::Aucune;
};

