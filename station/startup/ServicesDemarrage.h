#pragma once

class Demarrage;
class Robot;
class Station;

// Wires the start-up's hooks to the station's own services of the layers below it (stock
// counts and checks, the error list, the service tabs, the gripper program's launch) and the
// station's error and journal services and box handling's question for a product's free
// places in the dispensing machine. The layers above (loading zone, cycle, reports) wire
// theirs as they come; what nobody wires stays a step that does nothing.
void BrancheServicesDemarrage(Demarrage& demarrage, Station& station, Robot& robot);
