#include "correction/CorrectionPass.h"

namespace correction {

void RunCorrectionPass(WorkingList& list, TextView& view, const std::filesystem::path& dataFile,
                       const OptionSource& options, const DuplicateResolver& resolver,
                       const DataFileWriter& write) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            CorrectNameLineInPlace(list[i], options(), resolver);
        } catch (const ERangeError& error) {
            throw ERangeError("Line " + std::to_string(i + 1) + " of \"" + dataFile.string() +
                              "\": " + error.what());
        }
    }
    view.Clear();
    view.Fill(list);
    write(dataFile, list);
}

}  // namespace correction
