#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

// The station's text list window: one text in a fixed-pitch font, printed or closed by the
// operator. It knows nothing of what callers put in it. Closing it destroys it, text and
// all (it deletes itself); the next caller gets a fresh, empty window.
class FrmListe : public QWidget {
    Q_OBJECT
public:
    // chargement runs once the controls exist (the window's Load: its translation).
    explicit FrmListe(const std::function<void(QWidget*)>& chargement = {}, QWidget* parent = nullptr);

    QPlainTextEdit* Text1() const { return text1_; }
    // The whole text, lines ended by CR LF, as the operator may have edited it.
    QString Texte() const;
    // Replaces the text (CR LF line ends); a text that only adds to the current one is
    // appended, so the operator's scrolling is kept while a list grows.
    void SetTexte(const QString& texte);

    // Prints the caption and the text on printer; false when the printer could not start.
    bool Imprime(QPrinter& printer);
    // The lines as they are printed: a line feed ends a line, a carriage return is dropped,
    // a last line without its end is kept when it is not empty.
    static QStringList LignesAImprimer(const QString& texte);

    // Design sizes are in twips (1/1440 inch), at 15 twips a pixel.
    static constexpr int Pixels(int twips) { return (twips + 7) / 15; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BtImprimer_Click();

    QPlainTextEdit* text1_ = nullptr;
    QFrame* frame1_ = nullptr;
    QPushButton* btImprimer_ = nullptr;
    QPushButton* btFermer_ = nullptr;
    // Text1's text in CR LF form, kept while only this class changes it.
    mutable QString texte_;
    mutable bool texteAJour_ = true;
    bool ecritureEnCours_ = false;
};
