// The printed outputs: the three inventory lists with their totals, the address list,
// and the mailing labels for the whole address book or for the address in the buffer.
// Each leaves the file's record buffer as it found it (the labels only read it).
#pragma once

namespace domira {

class ProgramContext;

void PRNT_INV(ProgramContext& ctx);
void PRNT_VAL(ProgramContext& ctx);
void PRNT_PAPERS(ProgramContext& ctx);
void PRNT_ADDRESS(ProgramContext& ctx);
void PRNT_LABELS(ProgramContext& ctx);
void PRNT_LABEL(ProgramContext& ctx);

}  // namespace domira
