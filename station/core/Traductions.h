#pragma once

#include <QList>
#include <QString>

#include <array>
#include <memory>

class QObject;
class Station;

// Tab captions of a tabbed control. Domain code has no widgets, so the windows' layer
// installs this at start-up; without it a tabbed control shows no tab to translate.
class AccesOnglets {
public:
    virtual ~AccesOnglets() = default;
    virtual int NombreOnglets(const QObject& onglets) const = 0;
    virtual QString TexteOnglet(const QObject& onglets, int onglet) const = 0;
    virtual void ChangeTexteOnglet(QObject& onglets, int onglet, const QString& texte) const = 0;
};

// The numbered message table and the translation of messages and windows from the
// translation database (table Traductions, file FichierTraduction of the parameters).
// The database is opened for each operation and closed at its end.
//
// Windows are walked through QObject only: each control's objectName is its name, the
// dynamic property "index" marks an element of a control array, the Qt class gives the
// kind recorded in the base ("CommandButton", "SSTab", ...) unless the dynamic property
// "typeControle" names it, and captions and tips are the properties "text" (or
// "plainText", "title") and "toolTip".
class Traductions {
public:
    static constexpr int NbMessages = 101;

    explicit Traductions(Station& station);

    // Entries 0 to 100; 1 to 75 hold the French defaults after InitMessages.
    std::array<QString, NbMessages> TabMessages;
    // Message n; "" for a number outside the table.
    QString Message(int n) const;

    // Name of the secondary window loaded only to be translated; "" otherwise.
    QString FormEnTraduction;

    // Empties entries 1 to 100 and sets the French defaults.
    void InitMessages();
    // Replaces the numbered messages by the translations of the base.
    void TraduitMessages();
    // Translates the controls of a window (its objectName is the window's name) and records
    // the texts the base does not know yet.
    void TraduitFormulaire(QObject* fenetre);
    // The same for each loaded window named nomFenetre exactly, or every one when it is "".
    void TraduitFormulaire(const QList<QObject*>& fenetresChargees, const QString& nomFenetre);
    // Load-handler rule of the secondary windows: translates the window when a base is set;
    // true when the window is loaded only to be translated, so its handler returns at once.
    [[nodiscard]] bool TraduitAuChargement(QObject* fenetre);
    // Developer tool: brings the base's numbered-message rows in line with the table of
    // message constants and writes temp/ListeMessagesUlmix.txt.
    void CreationBaseMessages();
    // Action of the developer button Bt_Creat_Base_Messages: the tool between a fresh
    // table and its translation, refused while no base is set.
    void ActionCreationBaseMessages();

    void DefinitAccesOnglets(std::shared_ptr<const AccesOnglets> acces) { onglets_ = std::move(acces); }

    // The control's kind as the base records it; "" for an object that is no control.
    static QString TypeControle(const QObject& controle);
    // Tname of a control: its name, with " (index)" for an element of a control array.
    static QString NomControle(const QObject& controle);
    // Whether a caption is worth a translation row: markers such as "x", "%", "S12",
    // "[F3]", "F-1", "info3" or a number are not.
    [[nodiscard]] static bool EstTexteReel(const QString& texte);
    // Name of the constant of message n (Tname of its row); "" when n has none.
    static QString NomMessage(int n);

private:
    Station& station_;
    std::shared_ptr<const AccesOnglets> onglets_;
};
