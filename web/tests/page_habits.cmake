# The page as browser users use it: the clipboard keys, the end, Esc, the idle wait, keys typed
# while it loads, restarts' memory and Alt+keypad, each a scenario of page_habits.js in headless
# Chromium. Included where the page's tests are added.
find_program(HAROMSZOG_CHROMIUM chromium)
foreach(habit paste copy end escape idle early restarts compose)
    add_test(NAME web.habits.${habit}
             COMMAND node ${CMAKE_CURRENT_LIST_DIR}/page_habits.js ${CMAKE_BINARY_DIR} ${habit})
    set_tests_properties(web.habits.${habit} PROPERTIES LABELS browser TIMEOUT 180
                         ENVIRONMENT "CHROMIUM=${HAROMSZOG_CHROMIUM};NODE_PATH=${HAROMSZOG_WEB_MODULES}")
endforeach()
