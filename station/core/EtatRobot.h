#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// The version or error text of each component of the station, filled at start-up, tested
// before the automatic start and printed in the information report.
struct InfosVersions {
    QString VersionLogiciel;
    QString ctrlDepl;   // the XZ controller's answer to its version command; only a valid one
    QString ctrlLaser;
    QString ctrlFinger1;
    QString ctrlFinger2;
    QString Grevon;
    QString Utilisateur;
    QString ctrlLeds;
};

// Where the carriage is, as the main window shows it and the motion code reads it back:
// the position in mm as text ("-" after a failed read), the controller's last move-state
// letter and the raw text of the last position reply.
class PositionChariot : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& PositionX() const { return positionX_; }
    [[nodiscard]] const QString& PositionZ() const { return positionZ_; }
    [[nodiscard]] const QString& EtatDepl() const { return etatDepl_; }
    [[nodiscard]] const QString& repPosition() const { return repPosition_; }

    void SetPositionX(const QString& text) { set(positionX_, text); }
    void SetPositionZ(const QString& text) { set(positionZ_, text); }
    void SetEtatDepl(const QString& text) { set(etatDepl_, text); }
    void SetrepPosition(const QString& text) { set(repPosition_, text); }

    // A position text read back as a number: its leading decimal number, 0 for "-" or empty.
    [[nodiscard]] static double Valeur(const QString& text);
    [[nodiscard]] double X() const { return Valeur(positionX_); }
    [[nodiscard]] double Z() const { return Valeur(positionZ_); }

signals:
    void Changed();

private:
    void set(QString& field, const QString& text)
    {
        if (field == text)
            return;
        field = text;
        emit Changed();
    }
    QString positionX_ = QStringLiteral("-");
    QString positionZ_ = QStringLiteral("-");
    QString etatDepl_;
    QString repPosition_;
};

// One shape of the gripper drawing, in the window's drawing units.
struct FormeGripper {
    enum Type { Rectangle, Marque, Texte };
    Type type = Rectangle;
    QRect zone;          // rectangle or mark (1 x 1); for a text, its top-left corner
    unsigned couleur = 0; // 0xBBGGRR, as the drawing colours are written
    QString texte;
};

// The boxes the gripper holds, as the main window shows them: the lines of
// Lst_ContenuGripper and the shapes of the gripper drawing.
class ContenuGripper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QStringList& Lignes() const { return lignes_; }
    [[nodiscard]] const QList<FormeGripper>& Dessin() const { return dessin_; }

    // Replaces the whole content at once, so that a viewer never sees half of it.
    void Remplace(const QStringList& lignes, const QList<FormeGripper>& dessin)
    {
        lignes_ = lignes;
        dessin_ = dessin;
        emit Changed();
    }

signals:
    void Changed();

private:
    QStringList lignes_;
    QList<FormeGripper> dessin_;
};
