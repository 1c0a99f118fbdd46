#pragma once

#include "station/core/EtatRobot.h"

#include <QList>
#include <QWidget>

// The drawing of the boxes on the gripper: the shapes of the gripper contents, in their
// drawing units, scaled to fit the widget (the aspect kept).
class DessinGripper : public QWidget {
    Q_OBJECT
public:
    explicit DessinGripper(QWidget* parent = nullptr);

    void SetFormes(const QList<FormeGripper>& formes);
    [[nodiscard]] const QList<FormeGripper>& Formes() const { return formes_; }

    // A drawing colour (0xBBGGRR) as Qt's.
    static QColor Couleur(unsigned bbggrr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<FormeGripper> formes_;
};
