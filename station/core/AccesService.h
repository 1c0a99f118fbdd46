#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class Station;

// The constants the service codes are built from. They are secrets of the installation:
// kept in the settings store (VBulmix / SAV), written by the installer, never logged, shown
// or traced. A missing or malformed one leaves the set invalid, and an invalid set accepts
// no code.
struct ConstantesService {
    // Mixed position by position into the personal code: 25 letters and blanks.
    QString cle;
    // The 34 symbols of a code, the ten digits and the capitals but I and O, taken by their
    // 1-based position.
    QString alphabet;
    // Daily code: offset (five digits), year factor (three), month factor (two), base year.
    qint32 K = 0;
    qint32 A = 0;
    qint32 B = 0;
    qint32 Y0 = 0;
    bool valide = false;

    static constexpr int LongueurCle = 25;
    static constexpr int TailleAlphabet = 34;

    // Checks the texts as stored and builds the set; valide false when any is malformed.
    static ConstantesService Depuis(const QString& cle, const QString& alphabet, const QString& k,
                                    const QString& a, const QString& b, const QString& y0);
    // The set in the settings store.
    static ConstantesService Lire();
};

// Settings store place of the service constants and of the box table's editors.
inline constexpr const char* kSectionService = "SAV";

// The user names (in capitals) that may edit the box table in the parameter tables editor,
// from the settings store; none when the setting is missing.
QStringList EditeursBoites();

// Personal code: "name", a separator "/" or "*" (typed also ":" and "µ"; ";" reads "."), and
// the code derived from the name and the separator. Empties utilisateur first; on success sets
// it to the name's first 10 characters in capitals.
bool ControleCodeUtilisateur(const QString& saisie, QString& utilisateur, const ConstantesService& c);

// Daily code: six digits, valid from midnight to midnight of the day it encodes.
bool ControleCodeJour(const QString& texte, const QDate& aujourdhui, const ConstantesService& c);

// The service access of the main window's password box.
class AccesService {
public:
    explicit AccesService(Station& station) : station_(station) {}

    // Today, for the daily code; tests set another day.
    std::function<QDate()> Aujourdhui = [] { return QDate::currentDate(); };

    // Enter in Txt_PassWORD with the text typed: the personal code, else the daily code.
    // Accepted: the user is set, written in the message zone, the service tabs shown and
    // selected. Refused: the user emptied and the tabs hidden, with a line when something
    // was typed. The typed text itself is written nowhere.
    bool Txt_PassWORD_Entree(const QString& saisie);

    // The user name stamped by the station: "c.S.A.V." after a daily code.
    static constexpr const char* UtilisateurCodeJour = "c.S.A.V.";

private:
    Station& station_;
};
