/*
 * Supplies the race screen's captions as fixed English strings. Each function takes no argument,
 * reads no state and builds a new std::string from its literal, so a caller may change or keep the
 * result, and the order of calls does not matter.
 */
#include "race/RaceTexts.hpp"

// Until the texts table is in the build these are the English texts.
namespace race::texts {

std::string Right() { return "RIGHT"; }
std::string Left() { return "LEFT"; }
std::string HighscoreGroundZero() { return "HIGHSCORE"; }
std::string KmOverall() { return "KM OVERALL"; }
std::string Up() { return "UP"; }
std::string Down() { return "DOWN"; }
std::string Speed() { return "SPEED"; }
std::string Distance() { return "DISTANCE"; }
std::string Time() { return "TIME"; }
std::string Restart() { return "RESTART"; }
std::string MainMenu() { return "MAIN MENU"; }
std::string VideoGarage() { return "WATCH A VIDEO TO REPAIR YOUR CAR"; }
std::string VideoGasoline() { return "WATCH A VIDEO TO FILL YOUR TANK"; }
std::string Refill() { return "REFILL"; }
// Messages such as this one are plain text without placeholders or line breaks; a caller that
// wants a number or a second line has to append it to the result.
std::string ZeroTokenDescription() { return "You have no tokens left"; }
std::string Bank() { return "BANK"; }
std::string RefillDescription() { return "Use your packs to refill"; }
std::string Add() { return "ADD"; }
std::string VideoNotAvailable() { return "Video not available"; }
std::string pnlInformationMaxTurbo() { return "Your turbo charges are full"; }
std::string pnlChangeDifficult() { return "Too hard?"; }
std::string pnlChangeDifficultBottom() { return "Try an easier difficulty from the main menu"; }
std::string Gasoline() { return "GASOLINE"; }
std::string HealthCar() { return "HEALTH"; }
std::string Level() { return "LEVEL"; }
std::string Stage() { return "STAGE"; }
std::string EmptyGas() { return "OUT OF FUEL"; }
std::string EmptyHealth() { return "ENGINE FAILURE"; }

}  // namespace race::texts
