/*
 * Adds sixty items, two valuables, two papers and three addresses, each time filling the
 * register's one record buffer and then calling add on its file. It opens nothing itself, so the
 * files must be open before the call. Bytes above 0x7F stand in the texts as hex escapes.
 */
#include "testing/sample_household.h"

#include <string>

#include "context/program_context.h"
#include "data/layouts.h"

namespace domira::testing {

void fillSampleHousehold(ProgramContext& ctx) {
  RecordBuffer& item = ctx.record(FileId::Items);
  for (int i = 1; i <= 60; ++i) {
    item.clearBlank();
    // A hex escape takes in every hex digit that follows it, so the next letter must not be one of
    // A to F: the N here ends \x80 where it should.
    item.setText(ITM::ROOM, i % 2 ? "KITCHEN" : "SAL\x80N");  // SALÇN: a room typed with a cedilla
    item.setText(ITM::ITEM, "ITEM " + std::to_string(i));
    item.setText(ITM::MODEL_NO, "M-" + std::to_string(i));
    // Values run from 100 to 6000 and add up to 183000.
    item.setNumber(ITM::VALUE, 100 * i);
    item.setNumber(ITM::DOP, 1226);
    ctx.file(FileId::Items).add();
  }
  RecordBuffer& valuable = ctx.record(FileId::Valuable);
  for (const char* name : {"GOLD RING", "STAMP COLLECTION \xE1 \xE0"}) {
    valuable.clearBlank();
    valuable.setText(VAL::VALUABLE, name);
    valuable.setText(VAL::LOCATION, "SAFE");
    valuable.setText(VAL::INSURED, "YES");
    valuable.setNumber(VAL::VALUE, 2500);
    ctx.file(FileId::Valuable).add();
  }
  RecordBuffer& paper = ctx.record(FileId::Papers);
  for (const char* title : {"HOUSE DEED", "WILL OF JOS\x90 M\x9ALLER"}) {
    paper.clearBlank();
    paper.setText(PAP::TITLE, title);
    paper.setText(PAP::LOCATION, "BANK");
    paper.setNumber(PAP::VALUE, 1000);
    ctx.file(FileId::Papers).add();
  }
  struct Person {
    const char* first;
    const char* last;
    const char* city;
  };
  RecordBuffer& address = ctx.record(FileId::Address);
  // The third person has an empty first name, so the reports also meet an address with a last name
  // alone.
  for (const Person& p : {Person{"Jos\x82", "M\x81ller", "K\x94ln"}, Person{"Ana", "B\xA2lint", "Springfield"},
                          Person{"", "SMITH", "DOVER"}}) {
    address.clearBlank();
    address.setText(ADD::FIRST_NAME, p.first);
    address.setText(ADD::LAST_NAME, p.last);
    address.setText(ADD::STREET, "12 ELM ST");
    address.setText(ADD::CITY, p.city);
    address.setText(ADD::STATE, "IL");
    address.setNumber(ADD::ZIP, 627040000);
    ctx.file(FileId::Address).add();
  }
}

}  // namespace domira::testing
