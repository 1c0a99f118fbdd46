/*
 * Plays the LED cards from state held in memory: each frame the device receives goes to
 * Etat::repond, which finds the card, changes what its sockets show and returns the answer, or
 * nothing when the cards stay silent. Scripted faults are applied last, on the finished answer, so
 * the sockets change whatever goes out. One mutex guards the cards, the Bre2 cards and the faults,
 * because frames and the test's own calls share them. Cards have to be added before they answer;
 * only "D**T" needs none.
 */
#include "peers/devices/LedCardSimulator.h"

#include "peers/devices/DefautsCommandes.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

#include <array>
#include <optional>

namespace peers {

namespace {

// Sockets are numbered from 1, so the arrays are one longer than this and slot 0 stays empty.
constexpr int kNbPrises = 28;

// The number a character stands for on the cards' line.
int valeur(QChar c)
{
    // '5' (53) gives 5 and ':' (58) gives 10. Characters below '1' give zero or less, which the
    // callers turn away by their range checks.
    return c.unicode() - 48;
}

} // namespace

struct LedCardSimulator::Etat {
    mutable QMutex mutex;
    struct Carte {
        QString version;
        std::array<QList<Allumage>, kNbPrises + 1> prises{}; // 1..28
    };
    // Keyed by the lower-case letter, while bre2 below is keyed by the upper-case one.
    QHash<QChar, Carte> cartes;
    bool repondEteint = false;
    int eteintTout = 0;
    struct CarteBre2 {
        QString derniere;   // the last tray's payload
        QByteArray avant;   // the frames of the trays before it
        QString version;
    };
    QHash<QChar, CarteBre2> bre2;

    DefautsCommandes defauts;

    // Expects the mutex to be held; the pointer is into the hash, so it must not be used after a
    // card is added.
    Carte* carte(QChar c)
    {
        auto it = cartes.find(c.toLower());
        return it == cartes.end() ? nullptr : &it.value();
    }

    // The answer to one frame; nullopt when the cards stay silent.
    std::optional<Reponse> repond(const QString& cmd)
    {
        QMutexLocker lock(&mutex);
        // Comes before the card lookups because '*' names no card.
        if (cmd == QLatin1String("D**T")) {
            ++eteintTout;
            for (Carte& c : cartes)
                for (QList<Allumage>& p : c.prises)
                    p.clear();
            Reponse r{QStringLiteral("OK")};
            // Nothing goes out unless a fault takes this command or repondEteint is set; the LEDs
            // are already off by then.
            if (!defauts.applique(static_cast<int>(Commande::EteintTout), QChar(), cmd, r) && !repondEteint)
                return std::nullopt;
            return r;
        }
        // The letter is compared as sent: with a Bre2 card on A, "VA1" is answered here and "Va1"
        // goes on to the ordinary card a.
        if (cmd.size() >= 2 && bre2.contains(cmd.at(1))) {
            const CarteBre2& b = bre2[cmd.at(1)];
            Commande genre;
            Reponse r;
            if (cmd.size() == 2 && cmd.at(0) == QLatin1Char('?')) {
                // A Bre2 card added without trays does not answer a search.
                if (b.derniere.isEmpty())
                    return std::nullopt;
                genre = Commande::Bre2Recherche;
                r = Reponse{b.derniere};
                r.avant = b.avant;
            } else if (cmd.size() == 3 && cmd.at(0) == QLatin1Char('V')) {
                genre = Commande::Bre2Version;
                r = Reponse{b.version};
            } else if (cmd.at(0) == QLatin1Char('E')) {
                genre = Commande::Bre2Ordre;
                r = Reponse{QStringLiteral("OK")};
            } else {
                return std::nullopt;
            }
            (void)defauts.applique(static_cast<int>(genre), cmd.at(1).toLower(), cmd, r);
            return r;
        }
        if (cmd.size() == 3 && cmd.at(0) == QLatin1Char('V') && cmd.at(2) == QLatin1Char('1')) {
            Carte* c = carte(cmd.at(1));
            if (!c)
                return std::nullopt;
            Reponse r{c->version};
            (void)defauts.applique(static_cast<int>(Commande::Version), cmd.at(1).toLower(), cmd, r);
            return r;
        }
        // "Da5C13:" lights 10 LEDs from LED 3 on socket 5 of card a, in mode C.
        if (cmd.size() == 7 && cmd.at(0) == QLatin1Char('D') && cmd.at(4) == QLatin1Char('1') &&
            (cmd.at(3) == QLatin1Char('C') || cmd.at(3) == QLatin1Char('R'))) {
            Carte* c = carte(cmd.at(1));
            const int prise = valeur(cmd.at(2));
            const int premiere = valeur(cmd.at(5));
            const int etendue = valeur(cmd.at(6));
            // Checked before the socket number is used as an index; the upper ends of the run are
            // not bounded here.
            if (!c || prise < 1 || prise > kNbPrises || premiere < 1 || etendue < 1)
                return std::nullopt;
            QList<Allumage>& p = c->prises[static_cast<size_t>(prise)];
            const Allumage a{premiere, etendue, cmd.at(3)};
            // Runs are told apart by their first LED alone: lighting 3 again replaces that run,
            // while a run from 4 is added even if the two overlap.
            auto meme = std::find_if(p.begin(), p.end(), [&](const Allumage& x) { return x.premiere == premiere; });
            if (meme != p.end())
                *meme = a;
            else
                p.append(a);
            Reponse r{QStringLiteral("OK")};
            (void)defauts.applique(static_cast<int>(Commande::Allumage), cmd.at(1).toLower(), cmd, r);
            return r;
        }
        return std::nullopt;
    }

};

// The answering function holds its own share of the state, so it never depends on this object's
// address.
LedCardSimulator::LedCardSimulator(QChar adresse)
    : etat_(std::make_shared<Etat>()), device_(std::make_unique<DeviceSimulator>(QStringLiteral("2"), adresse))
{
    // The device's thread stops before the state goes.
    device_->repondeur([e = etat_](const QString& cmd) { return e->repond(cmd); });
}

LedCardSimulator::~LedCardSimulator() = default;

quint16 LedCardSimulator::ecouteTcp(quint16 port)
{
    return device_->ecouteTcp(port);
}

QString LedCardSimulator::ouvrePty()
{
    return device_->ouvrePty();
}

void LedCardSimulator::ajouteCarte(QChar lettre, const QString& version)
{
    QMutexLocker lock(&etat_->mutex);
    // Adding a letter again changes the version and keeps the runs already lit.
    Etat::Carte& c = etat_->cartes[lettre.toLower()];
    c.version = version.isEmpty() ? QStringLiteral("LEDS V1.0 ") + lettre.toUpper() : version;
}

void LedCardSimulator::ajouteCarteBre2(QChar lettre, const QList<int>& plateaux, const QString& version)
{
    Etat::CarteBre2 b;
    b.version = version;
    // For trays 3 and 7, the frame of payload "3" goes into avant and "7" becomes derniere, so one
    // search yields both answers in order.
    for (qsizetype i = 0; i < plateaux.size(); ++i) {
        const QString payload = QChar(48 + plateaux[i]);
        if (i + 1 < plateaux.size())
            b.avant += device_->trameReponse(payload);
        else
            b.derniere = payload;
    }
    QMutexLocker lock(&etat_->mutex);
    // Replaces any Bre2 card already on that letter, trays included.
    etat_->bre2[lettre.toUpper()] = b;
}

void LedCardSimulator::repondEteintTout(bool oui)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->repondEteint = oui;
}

QList<LedCardSimulator::Allumage> LedCardSimulator::allumees(QChar carte, int prise) const
{
    QMutexLocker lock(&etat_->mutex);
    const Etat::Carte* c = etat_->carte(carte);
    if (!c || prise < 1 || prise > kNbPrises)
        return {};
    return c->prises[static_cast<size_t>(prise)];
}

QList<int> LedCardSimulator::prisesAllumees(QChar carte) const
{
    QMutexLocker lock(&etat_->mutex);
    QList<int> l;
    if (const Etat::Carte* c = etat_->carte(carte))
        for (int p = 1; p <= kNbPrises; ++p)
            if (!c->prises[static_cast<size_t>(p)].isEmpty())
                l << p;
    return l;
}

int LedCardSimulator::nbEteintTout() const
{
    QMutexLocker lock(&etat_->mutex);
    return etat_->eteintTout;
}

void LedCardSimulator::fixeDefaut(QChar carte, Commande commande, const Reponse& defaut, int nombre, int apres)
{
    QMutexLocker lock(&etat_->mutex);
    // Lower case because repond looks faults up by the lower-case letter, for Bre2 cards too. A
    // null character is passed on as it is.
    etat_->defauts.ajoute(static_cast<int>(commande), carte.isNull() ? carte : carte.toLower(), defaut, nombre, apres);
}

void LedCardSimulator::effaceDefauts()
{
    QMutexLocker lock(&etat_->mutex);
    etat_->defauts.efface();
}

QStringList LedCardSimulator::commandesRecues() const
{
    return device_->commandesRecues();
}

} // namespace peers
