#pragma once

// The technician's laser tools of the main window: the laser board's orders, measures and
// continuous read-outs on the laser chosen in the selector, the board's version and supply,
// the listings of what the last recording move kept, a shelf scan, and the three-point
// calibration of a laser's coefficients.
//
// The buttons that talk to the board refuse with one line while the automatic cycle or a
// gripper function runs (their read-outs clear and raise the cancel the cycle obeys), and
// while the board's port waits for another exchange. "Arret" raises the cancel at once; its
// OFF goes out as soon as the port is free.

#include <QObject>
#include <QString>

class CarteLasers;
class GeometrieMeubles;
class Robot;
class Station;

class OutilsLasers {
public:
    OutilsLasers(Station& station, Robot& robot, CarteLasers& lasers, GeometrieMeubles& geometrie);

    // The selector's text ("laser 1" .. "laser 4", "laser 0 (tous)"): the window keeps it.
    QString Cmb_NumLaser = QStringLiteral("laser 1");
    // The laser the selector names: the seventh character's value, 0 for all lasers.
    [[nodiscard]] qint32 NumLaser() const;

    // 0 on, 1 measure then continuous read-out, 2 detection window then (asked) continuous
    // detection state, 3 off, 4 version and supply, 5 detected edges, 6 laser samples (file).
    void Bt_CdeLaser_Click(int index);
    void Bt_Calcul_Coef_Laser_ABC_Click();
    void Bt_Test_Scan_Etagere_Click();

    // The quadratic d = a·r² + b·r + c through three points (raw reading, mm). False when the
    // readings are equal, one is 0, or the result is not finite.
    static bool CoefsLaser(const double r[3], const double d[3], double& a, double& b, double& c);
    // The coefficients as shown: c truncated, b to 3 and a to 5 places (Fix(x + 0.5)).
    static void ArrondiCoefs(double& a, double& b, double& c);

    // The measure list file.
    [[nodiscard]] QString FichierMesures() const;

private:
    // Whether a board button may act now: not while another long function runs; portLibre:
    // nor while another exchange waits on the board's port. Else one line naming it.
    [[nodiscard]] bool Permis(const QString& fonction, bool portLibre = true);
    // Sends the pending OFF once the board's port is free.
    void envoieArret();
    void message(const QString& texte);
    void messageSuite(const QString& texte);

    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
    GeometrieMeubles& geometrie_;
    // A continuous read-out of this panel runs; an "Arret" clicked meanwhile waits for its end.
    bool lectureEnCours_ = false;
    bool arretEnAttente_ = false;
    qint32 laserArret_ = 0;
    // Owns the retries of a pending OFF, so none outlives the tools.
    QObject contexte_;
};
