# Tests of repository product records, icon checks and brand names.
