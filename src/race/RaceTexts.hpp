#pragma once
// The localised texts the race screen shows, in one place: each forwards to the game's texts
// table (Multilanguage) for the player's language.
#include <string>

namespace race::texts {

std::string Right();
std::string Left();
std::string HighscoreGroundZero();
std::string KmOverall();
std::string Up();
std::string Down();
std::string Speed();
std::string Distance();
std::string Time();
std::string Restart();
std::string MainMenu();
std::string VideoGarage();
std::string VideoGasoline();
std::string Refill();
std::string ZeroTokenDescription();
std::string Bank();
std::string RefillDescription();
std::string Add();
std::string VideoNotAvailable();
std::string pnlInformationMaxTurbo();
std::string pnlChangeDifficult();
std::string pnlChangeDifficultBottom();
std::string Gasoline();
std::string HealthCar();
std::string Level();
std::string Stage();
std::string EmptyGas();
std::string EmptyHealth();

}  // namespace race::texts
