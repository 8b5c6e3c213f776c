# The four display texts of the main menu must fit their places: a longer one would be cut
# on the screen without a word, so the configure step refuses it, naming the limit. The
# texts are UTF-8 and each character takes one cell (code page 437 has one byte for it),
# so the characters are counted, not the bytes. Also run on its own by the tests:
#   cmake -DDOMIRA_SLOT_TELEPHONE=... -P cmake/check_display_slots.cmake
set(domira_display_slot_limits
  DOMIRA_SLOT_IDENTIFICATION 10
  DOMIRA_SLOT_FIRST_NAME 30
  DOMIRA_SLOT_SECOND_NAME 30
  DOMIRA_SLOT_TELEPHONE 14
)
while(domira_display_slot_limits)
  list(POP_FRONT domira_display_slot_limits slot limit)
  string(HEX "${${slot}}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(characters 0)
  foreach(byte IN LISTS bytes)
    # 0x80 to 0xBF only continue a character.
    if(NOT byte MATCHES "^[89ab]")
      math(EXPR characters "${characters} + 1")
    endif()
  endforeach()
  if(characters GREATER limit)
    message(FATAL_ERROR "${slot} is ${characters} characters long (\"${${slot}}\"); "
                        "its place on the main menu holds at most ${limit} characters")
  endif()
endwhile()
