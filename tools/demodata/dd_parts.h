// The generator's parts: each reads its sources from the data folder and writes its
// files below the output folder; a bad source throws DdError.
#pragma once
#include <string>
#include <utility>
#include <vector>

// data\A_Geb.dat and data\A_Obj.dat from tables/buildings.txt and tables/objects.txt.
void dd_WriteTables(const std::string& dataDir, const std::string& outDir);
// The text definition and textbin_<language>\*.res from texts/.
void dd_WriteTexts(const std::string& dataDir, const std::string& outDir);
// Pictures (bitmaps and raw RGB files) from the recipes in pictures/pictures.txt.
void dd_WritePictures(const std::string& dataDir, const std::string& outDir);
// The interface graphics file gfx/zelme_add_on_<language>.gfx from gfx/.
void dd_WriteGfx(const std::string& dataDir, const std::string& outDir);
// The forms forms/*.form from forms/forms.txt.
void dd_WriteForms(const std::string& dataDir, const std::string& outDir);
// The sample banks sfx/*.sbf from sounds/sounds.txt.
void dd_WriteSounds(const std::string& dataDir, const std::string& outDir);
// The town INI files gamedata/cities/*.ini from towns/, checked against the tables.
void dd_WriteTowns(const std::string& dataDir, const std::string& outDir);
// The towns whose INI names a model town ("Vorlage = <Town>" in its [DEMO] section):
// town and model, in file order. Such a town takes the model's sections it lacks and
// the model's scene.
std::vector<std::pair<std::string, std::string>> dd_TownModels(const std::string& dataDir);
// The scenes scenes/<NAME>.ed3 from scenes/<NAME>.layout and, for each town scene
// stadt_<Town>, the start files gamedata/cities/<Town>.CTY and .NET built by the world
// set-up.
void dd_WriteStartFiles(const std::string& dataDir, const std::string& outDir);
// The meshes objects/*.bgf and their vertex animations animations/*.baf from
// meshes/meshes.txt.
void dd_WriteMeshes(const std::string& dataDir, const std::string& outDir);
// The scripts scripts/**.esc, copied from scripts/.
void dd_WriteScripts(const std::string& dataDir, const std::string& outDir);
// tutorial/: the help-event files, copied.
void dd_WriteTutorial(const std::string& dataDir, const std::string& outDir);
// The computer characters' method file and the alchemists' and historical persons'
// files gamedata/ai/*.dfn from tables/ai_methods.txt, alchemy_data.ini, historical.ini.
void dd_WriteAiData(const std::string& dataDir, const std::string& outDir);
