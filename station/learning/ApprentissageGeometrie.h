#pragma once

#include <QString>

class CarteLasers;
class GeometrieMeubles;
class ReconnaissanceGoulottes;
class Station;

// The technician's learning run ("Exécute les actions ci-dessus" of the frame
// "Reconnaissances"): the steps ticked in the frame (corners, tray heights, loading-zone
// chutes, dispensing-machine chutes) over the cabinets or trays the technician names, one
// step after the other, with the lasers off between them and at the end.
class ApprentissageGeometrie {
public:
    ApprentissageGeometrie(Station& station, CarteLasers& lasers, GeometrieMeubles& geometrie,
                           ReconnaissanceGoulottes& goulottes)
        : station_(station), lasers_(lasers), geometrie_(geometrie), goulottes_(goulottes)
    {
    }

    // Refused (one line) while a gripper function, the cycle, a move or another laser function
    // runs; while the emergency stop waits for its acknowledgement, the technician confirms
    // the restart first.
    void Bt_Exec_Reconnaissance_Click();

private:
    // The run itself, once it may start.
    void Execute();

    Station& station_;
    CarteLasers& lasers_;
    GeometrieMeubles& geometrie_;
    ReconnaissanceGoulottes& goulottes_;
};
