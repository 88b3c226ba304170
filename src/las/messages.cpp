// The message table of the LAS run. English is what standard error gets
// today; the Russian beside it is for terminals whose locale asks for it.
#include "las/messages.h"

#include "platform/messages.h"

namespace lasmean::las {

namespace {

// In the order of Msg.
constexpr Entry<Msg> table[] = {
    {Msg::unknown_option, {"unknown option {1}", "неизвестный параметр {1}"_ru}},
    {Msg::missing_value, {"option {1} needs a value", "параметру {1} нужно значение"_ru}},
    {Msg::not_a_number, {"value of {1} is no number: {2}", "значение {1} не число: {2}"_ru}},
    {Msg::not_positive,
     {"value of {1} must be greater than 0: {2}", "значение {1} должно быть больше 0: {2}"_ru}},
    {Msg::bad_decimals,
     {"value of --decimals must be a whole number from 0 to 10: {1}",
      "значение --decimals должно быть целым числом от 0 до 10: {1}"_ru}},
    {Msg::need_files,
     {"give the input and the output file: lasmean [OPTIONS] IN [IN...] OUT",
      "укажите входной и выходной файлы: lasmean [ПАРАМЕТРЫ] ВХОД [ВХОД...] ВЫХОД"_ru}},
    {Msg::same_file, {"the output file is the input file itself", "выходной файл совпадает со входным"_ru}},
    {Msg::cannot_open_input, {"cannot open the input file: {1}", "не удаётся открыть входной файл: {1}"_ru}},
    {Msg::cannot_open_output,
     {"cannot open the output file: {1}", "не удаётся открыть выходной файл: {1}"_ru}},
    {Msg::cannot_replace,
     {"cannot replace the output file, which is left as it was: {1}",
      "не удаётся заменить выходной файл, он оставлен как был: {1}"_ru}},
    {Msg::no_new_file,
     {"no new file can be made in its folder to take its place ({1})",
      "в его папке нельзя создать новый файл ему на замену ({1})"_ru}},
    {Msg::mount_point,
     {"it is a mount point, and no file can be renamed over one",
      "это точка монтирования, а на её место файл переименовать нельзя"_ru}},
    {Msg::sticky_folder,
     {"its folder is sticky, and neither the file nor the folder is yours",
      "его папка с битом sticky, а ни файл, ни папка не ваши"_ru}},
    {Msg::append_only,
     {"it or its folder is append-only or immutable",
      "он или его папка только для дополнения или неизменяемые"_ru}},
    {Msg::cannot_write, {"cannot write the output file: {1}", "не удаётся записать выходной файл: {1}"_ru}},
    {Msg::read_failed, {"reading the input failed: {1}", "ошибка чтения входного файла: {1}"_ru}},
    {Msg::utf16,
     {"UTF-16 text is not supported; convert the file to an 8-bit encoding",
      "текст UTF-16 не поддерживается; преобразуйте файл в 8-битную кодировку"_ru}},
    {Msg::no_curves,
     {"no curves: the ~C section is missing or empty", "нет кривых: раздел ~C отсутствует или пуст"_ru}},
    {Msg::no_data_section,
     {"no ~A section: the file holds no data", "нет раздела ~A: в файле нет данных"_ru}},
    {Msg::header_too_long,
     {"the header runs on past 64 MB without a ~A line: this is no LAS file",
      "заголовок длиннее 64 МБ и не кончается строкой ~A: это не файл LAS"_ru}},
    {Msg::zero_bytes,
     {"the file begins with zero bytes: this is no LAS file",
      "файл начинается с нулевых байтов: это не файл LAS"_ru}},
    {Msg::no_rows, {"the ~A section holds no data rows", "в разделе ~A нет строк данных"_ru}},
    {Msg::unknown_curve,
     {"no curve {1} in the file; its curves are: {2}", "в файле нет кривой {1}; его кривые: {2}"_ru}},
    {Msg::depth_is_curve,
     {"{1} is the depth, not a curve to average", "{1} это глубина, а не кривая для осреднения"_ru}},
    {Msg::need_step,
     {"the header's STEP is 0 or missing; give the output step with --step",
      "STEP в заголовке равен 0 или отсутствует; задайте шаг вывода параметром --step"_ru}},
    {Msg::ratio_too_large,
     {"interval {1} is more than a million times the step {2}",
      "интервал {1} больше шага {2} более чем в миллион раз"_ru}},
    {Msg::wrong_count, {"{1} values in the row, {2} expected", "в строке {1} значений, ожидалось {2}"_ru}},
    {Msg::wrapped_incomplete,
     {"the wrapped data end inside a row: {1} values of {2}",
      "перенесённые данные обрываются внутри строки: {1} значений из {2}"_ru}},
    {Msg::bad_value, {"not a number: {1}", "не число: {1}"_ru}},
    {Msg::turns_back,
     {"depth {1} turns back against the direction of the rows before it",
      "глубина {1} идёт против направления предыдущих строк"_ru}},
    {Msg::line_too_long, {"data line longer than {1} bytes", "строка данных длиннее {1} байт"_ru}},
    {Msg::no_output_depth,
     {"no output depth: start {1} lies beyond end {2} for these data",
      "нет выходных глубин: начало {1} лежит за концом {2} для этих данных"_ru}},
    {Msg::too_many_rows,
     {"from {1} to {2} every {3} is more than {4} output rows (--max-rows sets the limit)",
      "от {1} до {2} с шагом {3} больше {4} выходных строк (предел задаёт --max-rows)"_ru}},
    {Msg::input_changed,
     {"the input file changed while it was read", "входной файл изменился во время чтения"_ru}},
    {Msg::window_overflow,
     {"depths too large for the step {1}: the windows cannot be told apart",
      "глубины слишком велики для шага {1}: окна неразличимы"_ru}},
    {Msg::sentinel_note,
     {"note: curve {1} holds {2} {3} times; --null {2} would leave it out",
      "замечание: кривая {1} содержит {2} {3} раз; --null {2} исключит это значение"_ru}},
    {Msg::null_not_number,
     {"note: the NULL line's value \"{1}\" is no number; -999.25 is taken, as for a file without one",
      "замечание: значение \"{1}\" в строке NULL не число; принято -999.25, как для файла без этой строки"_ru}},
    {Msg::null_line_description,
     {"Null value (none in the input; {1} taken)", "Пустое значение (во входном файле нет; принято {1})"_ru}},
    {Msg::no_memory, {"not enough memory for the run", "недостаточно памяти для работы"_ru}},
    {Msg::bad_max_rows,
     {"value of --max-rows must be a whole number from 1 to 9007199254740992: {1}",
      "значение --max-rows должно быть целым числом от 1 до 9007199254740992: {1}"_ru}},
    {Msg::step_too_small,
     {"the step {1} does not move the depth {2}: a double cannot tell such depths apart",
      "шаг {1} не сдвигает глубину {2}: в числе double такие глубины неразличимы"_ru}},
    {Msg::window_budget,
     {"windows of interval {1} every {2} over {3} curves need {4} MB, more than {5} MB: take a longer step, "
      "a "
      "shorter interval or fewer curves",
      "окнам интервала {1} с шагом {2} по {3} кривым нужно {4} МБ, больше {5} МБ: увеличьте шаг, уменьшите "
      "интервал или число кривых"_ru}},
    {Msg::spool_failed,
     {"cannot keep the rows in a temporary file in this folder (TMPDIR): {1}",
      "не удаётся хранить строки во временном файле в этой папке (TMPDIR): {1}"_ru}},
    {Msg::means_not_finite,
     {"note: {1} means lie beyond the range of numbers and were written as NULL",
      "замечание: {1} средних вне диапазона чисел записаны как NULL"_ru}},
    // LAS 3.0 sections and data groups.
    {Msg::group_alone,
     {"note: the file holds no log data; the {1} group is averaged (--group chooses another)",
      "замечание: в файле нет каротажных данных; осредняется группа {1} (другую выбирает --group)"_ru}},
    {Msg::more_log_groups,
     {"note: the first of {1} log groups is averaged; the others are copied as they are (--group Log[2] "
      "chooses the second)",
      "замечание: осредняется первая из {1} групп каротажных данных; остальные скопированы как есть "
      "(вторую выбирает --group Log[2])"_ru}},
    {Msg::sections_left_out,
     {"note: LAS 2.0 holds one data group; left out: {1}",
      "замечание: LAS 2.0 содержит одну группу данных; опущены: {1}"_ru}},
    {Msg::no_depth_group,
     {"no log data and no data group indexed by depth; its groups: {1}",
      "нет каротажных данных и нет группы данных с индексом по глубине; группы файла: {1}"_ru}},
    {Msg::several_groups,
     {"no log data; choose one of its depth-indexed groups with --group: {1}",
      "нет каротажных данных; выберите группу с индексом по глубине параметром --group: {1}"_ru}},
    {Msg::unknown_group,
     {"no data group {1} in the file; its groups: {2}", "в файле нет группы данных {1}; его группы: {2}"_ru}},
    {Msg::ambiguous_group,
     {"{1} names several data groups; choose one with --group: {2}",
      "имя {1} подходит нескольким группам данных; выберите одну параметром --group: {2}"_ru}},
    {Msg::group_not_depth,
     {"the group {1} is indexed by {2}, not by depth",
      "группа {1} индексирована по {2}, а не по глубине"_ru}},
    {Msg::group_needs_las3,
     {"--group needs a LAS 3.0 file; a LAS {1} file holds one data group",
      "для --group нужен файл LAS 3.0; файл LAS {1} содержит одну группу данных"_ru}},
    {Msg::bad_dlm, {"DLM {1} is none of SPACE, COMMA and TAB", "DLM {1} не SPACE, не COMMA и не TAB"_ru}},
    {Msg::wrap_in_las3,
     {"WRAP YES in a LAS 3.0 file: LAS 3.0 rows are never wrapped",
      "WRAP YES в файле LAS 3.0: в LAS 3.0 строки не переносятся"_ru}},
    {Msg::no_definition,
     {"the data section {1} has no definition section before it",
      "у раздела данных {1} нет раздела определений перед ним"_ru}},
    {Msg::bad_format,
     {"value of --format must be las, las2 or csv: {1}",
      "значение --format должно быть las, las2 или csv: {1}"_ru}},
    {Msg::step_taken,
     {"note: the header's STEP is 0 or missing; the output step is {1}, the median spacing of the first {2} "
      "rows; --step chooses another",
      "замечание: STEP в заголовке равен 0 или отсутствует; шаг вывода {1}, медиана расстояний между первыми "
      "{2} строками; другой шаг задаёт --step"_ru}},
    {Msg::step_taken_pair,
     {"note: the header's STEP is 0 or missing and the first {1} rows lie at one depth; the output step is "
      "{2}, "
      "the spacing of rows {1} and {3}; --step chooses another",
      "замечание: STEP в заголовке равен 0 или отсутствует, а первые {1} строк лежат на одной глубине; шаг "
      "вывода {2}, расстояние между строками {1} и {3}; другой шаг задаёт --step"_ru}},
    {Msg::text_nulls_note,
     {"note: curve {1} holds {2} text null values such as {3}; they were left out as nulls (--no-text-nulls "
      "refuses them)",
      "замечание: кривая {1} содержит {2} текстовых пустых значений, например {3}; они исключены как NULL "
      "(--no-text-nulls их не принимает)"_ru}},
    {Msg::text_curve_left_out,
     {"note: curve {1} holds text ({2} at line {3}) and is not averaged; --curves chooses the curves",
      "замечание: кривая {1} содержит текст ({2} в строке {3}) и не осредняется; кривые задаёт --curves"_ru}},
    {Msg::text_curve_by_format,
     {"note: curve {1} is text by its format {2} and is not averaged",
      "замечание: кривая {1} по формату {2} текстовая и не осредняется"_ru}},
    {Msg::text_curve_named,
     {"curve {1} holds text, not numbers ({2}); it cannot be averaged",
      "кривая {1} содержит текст, а не числа ({2}); её нельзя осреднить"_ru}},
    {Msg::text_curve_named_format,
     {"curve {1} is text by its format {2}; it cannot be averaged",
      "кривая {1} по формату {2} текстовая; её нельзя осреднить"_ru}},
    {Msg::runon_note,
     {"note: {1} rows held numbers that touched (such as {2}); they were split at the sign",
      "замечание: в {1} строках числа слиплись (например {2}); они разделены по знаку"_ru}},
    {Msg::default_null_note,
     {"note: the header has no NULL line; -999.25, the LAS default, was taken, and the curves held it {1} "
      "times",
      "замечание: в заголовке нет строки NULL; принято -999.25 (значение LAS по умолчанию), в кривых оно "
      "встретилось {1} раз"_ru}},
    {Msg::no_depth,
     {"the row has no depth: its first value is empty", "в строке нет глубины: первое значение пустое"_ru}},
    {Msg::bad_depth, {"the depth is not a number: {1}", "глубина не число: {1}"_ru}},
    // Depth units.
    {Msg::bad_depth_unit,
     {"value of --depth-unit must be m or ft: {1}", "значение --depth-unit должно быть m или ft: {1}"_ru}},
    {Msg::depth_unit_unknown,
     {"the depth unit {1} is none of M, F, FT and FEET, so the depths cannot be converted to {2}",
      "единица глубины {1} не M, F, FT или FEET, поэтому глубины нельзя перевести в {2}"_ru}},
    {Msg::depth_unit_missing,
     {"the depth has no unit (neither in ~C nor on STRT, STOP, STEP), so the depths cannot be converted to "
      "{1}",
      "у глубины нет единицы (ни в ~C, ни у STRT, STOP, STEP), поэтому глубины нельзя перевести в {1}"_ru}},
    // The batch.
    {Msg::need_inputs,
     {"give the inputs: lasmean [OPTIONS] --out-dir DIR IN...",
      "укажите входные файлы: lasmean [ПАРАМЕТРЫ] --out-dir ПАПКА ВХОД..."_ru}},
    {Msg::needs_out_dir, {"{1} needs --out-dir", "параметр {1} действует только вместе с --out-dir"_ru}},
    {Msg::bad_jobs,
     {"value of --jobs must be a whole number from 1 to {1}: {2}",
      "значение --jobs должно быть целым числом от 1 до {1}: {2}"_ru}},
    {Msg::list_twice,
     {"\"-\" (the list of inputs on standard input) may be given only once",
      "\"-\" (список входных файлов на стандартном вводе) можно указать только один раз"_ru}},
    {Msg::skip_done_needs_file,
     {"--skip-done needs the manifest in a file, not on standard output",
      "для --skip-done сводка должна быть в файле, а не на стандартном выводе"_ru}},
    {Msg::cannot_make_out_dir,
     {"cannot make the output folder: {1}", "не удаётся создать выходную папку: {1}"_ru}},
    {Msg::outputs_collide,
     {"{1} and {2} would both be written to {3}", "{1} и {2} были бы записаны в один и тот же файл {3}"_ru}},
    {Msg::more_collisions, {"... and {1} more such inputs", "... и ещё {1} таких входных файлов"_ru}},
    {Msg::nothing_written,
     {"nothing was written; --parents keeps the inputs' folders in the outputs' names",
      "ничего не записано; с --parents выходные файлы сохраняют папки входных"_ru}},
    {Msg::list_read_failed,
     {"reading the list of inputs on standard input failed: {1}",
      "ошибка чтения списка входных файлов на стандартном вводе: {1}"_ru}},
    {Msg::manifest_unreadable,
     {"cannot read the earlier manifest: {1}", "не удаётся прочитать прежнюю сводку: {1}"_ru}},
    {Msg::manifest_bad_lines,
     {"note: {1} lines of the earlier manifest are no manifest lines and were left out",
      "замечание: {1} строк прежней сводки не являются строками сводки и пропущены"_ru}},
    {Msg::manifest_write_failed, {"cannot write the manifest: {1}", "не удаётся записать сводку: {1}"_ru}},
    {Msg::progress_write_failed,
     {"note: cannot write the progress file, the batch goes on: {1}",
      "замечание: не удаётся записать файл хода работы, обработка продолжается: {1}"_ru}},
    {Msg::cannot_read_folder, {"cannot read the folder: {1}", "не удаётся прочитать папку: {1}"_ru}},
    {Msg::path_leaves_out_dir,
     {"its output {1} would lie outside the output folder; not written",
      "его выходной файл {1} оказался бы вне выходной папки; не записан"_ru}},
    {Msg::archive_unreadable, {"cannot read the zip archive: {1}", "не удаётся прочитать zip-архив: {1}"_ru}},
    {Msg::member_unreadable,
     {"cannot read this member of the archive: {1}", "не удаётся прочитать этот файл архива: {1}"_ru}},
    {Msg::summary,
     {"{1} of {2} inputs done{3}{4}; manifest: {5}",
      "готово {1} из {2} входных файлов{3}{4}; сводка: {5}"_ru}},
    {Msg::summary_skipped, {" ({1} of them done before)", " (из них {1} сделаны ранее)"_ru}},
    {Msg::summary_failed, {", {1} failed ({2})", ", с ошибкой {1} ({2})"_ru}},
    {Msg::summary_status, {"status {1}: {2}", "статус {1}: {2}"_ru}},
    {Msg::summary_stdout, {"standard output", "стандартный вывод"_ru}},
    {Msg::progress,
     {"{1}/{2} files, {3} MB/s, {4} left, {5} failed",
      "{1}/{2} файлов, {3} МБ/с, осталось {4}, с ошибкой {5}"_ru}},
    // Methods per curve.
    {Msg::bad_method,
     {"unknown method {1}: the methods are mean, median, min, max, geometric, harmonic, rms, nearest, "
      "linear, "
      "mode",
      "неизвестный метод {1}: методы mean, median, min, max, geometric, harmonic, rms, nearest, linear, "
      "mode"_ru}},
    {Msg::method_not_written,
     {"--method names {1}, which is not among the curves written",
      "--method называет кривую {1}, которой нет среди выводимых кривых"_ru}},
    {Msg::nonpositive_note,
     {"note: {1}: {2} windows hold a value of 0 or less, which the {3} mean cannot take; they are written as "
      "NULL",
      "замечание: {1}: в {2} окнах есть значение 0 или меньше, которое среднее {3} не принимает; они "
      "записаны "
      "как NULL"_ru}},
    {Msg::values_budget,
     {"the window at depth {1} holds {2} values of {3} curves given median or mode, more than {4} MB can "
      "keep; a shorter --interval fits",
      "окно на глубине {1} содержит {2} значений {3} кривых с методом median или mode, больше, чем "
      "помещается в {4} МБ; подойдёт меньший --interval"_ru}},
    {Msg::bad_threads,
     {"note: LASMEAN_THREADS=\"{1}\" is no number of threads from 0 to 256; {2}, the cores the process may "
      "run "
      "on, are used",
      "замечание: значение LASMEAN_THREADS=\"{1}\" не является числом потоков от 0 до 256; взято {2}, по "
      "числу ядер, доступных "
      "процессу"_ru}},
    {Msg::composite_not_regular,
     {"a composite log reads each input's first and last rows before its data, so each input must be a "
      "regular file",
      "составной каротаж читает первую и последнюю строки каждого входного файла до его данных, поэтому "
      "каждый вход должен быть обычным файлом"_ru}},
    {Msg::curve_unit_differs,
     {"curve {1} is in {2} here and in {3} in {4}: a composite log takes one unit per curve",
      "кривая {1} здесь в {2}, а в {4} в {3}: составной каротаж берёт одну единицу на кривую"_ru}},
    {Msg::depth_units_differ,
     {"the depth unit {1} differs from {2} in {3} and is none of M, F, FT and FEET, so it cannot be "
      "converted",
      "единица глубины {1} отличается от {2} в {3} и не M, F, FT или FEET, поэтому её нельзя перевести"_ru}},
    {Msg::splice_note, {"{1} comes from {2}", "{1} взята из {2}"_ru}},
    {Msg::splice_more, {"and {1} more ranges", "и ещё диапазонов: {1}"_ru}},
    {Msg::splice_none,
     {"{1} comes from no input: every row is NULL",
      "{1} не взята ни из одного входного файла: все строки NULL"_ru}},
    {Msg::method_not_for_text,
     {"curve {1} holds text ({2}): only mode and nearest carry text, not {3}",
      "кривая {1} содержит текст ({2}): текст переносят только mode и nearest, а не {3}"_ru}},
    {Msg::text_curve_left_out_mode,
     {"note: curve {1} holds text ({2} at line {3}) and is not averaged; --curves chooses the curves, "
      "--method {1}=mode carries it",
      "замечание: кривая {1} содержит текст ({2} в строке {3}) и не осредняется; кривые задаёт --curves, "
      "--method {1}=mode переносит её"_ru}},
    {Msg::text_unwritable,
     {"the text {1} holds both quote characters and a separator, and cannot be written in a LAS row",
      "текст {1} содержит обе кавычки и разделитель, и его нельзя записать в строку LAS"_ru}},
};

// Checked while compiling, so a table that well_formed refuses does not build, and a run spends no
// time on it. Order matters because message_text picks a row by its position and does not compare
// the Msg stored in that row: with two rows swapped, one id would print the other's text. A new
// message therefore needs its id in the enum before count_ and its row at the same place in the
// table. Msg::count_ has no row of its own; its value is the number of ids before it.
static_assert(well_formed(table, Msg::count_));

}  // namespace

// Finds the row by the id's number: Msg::utf16 is the seventeenth id, so its value is 16 and
// table[16] is read. The id must lie below Msg::count_, as nothing here tests it at run time and
// count_ itself would index past the last row. No std::string is built on this path, so a text
// without placeholders can be had even where an allocation might fail. A text with placeholders
// comes back with "{1}" still in it; message is the function that fills them.
std::string_view message_text(Lang lang, Msg id) {
  // Msg is a scoped enum and does not turn into an index by itself, hence the cast. The table is a
  // constant with static storage, so runs in several threads can read it at once without a lock.
  return text_for(table[static_cast<std::size_t>(id)].text, lang);
}

// Goes through the bytes once and picks one of four cases for each position: a zero byte, another
// C0 control or DEL, a two-byte C1 control, or a byte copied as it is. For example, the bytes 41
// 1B 5B 32 4A ("A", then the sequence that clears a screen) come out as A\x1b[2J, plain characters
// that a terminal prints. The result is for reading, not for turning back into bytes: a backslash
// in the input is copied without doubling, so it looks the same as one added here. Empty input
// gives an empty string.
std::string shown(std::string_view bytes) {
  // Indexed by a value from 0 to 15, so the digits must stay in this order. Lower case gives \x1b,
  // the form the header's comment promises.
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // The input's length is the least the result can need, since no byte is dropped and each gives
  // at least one character. Text without control bytes thus fits in one allocation; an escape
  // takes four characters for one byte, so a string with many of them may grow further.
  out.reserve(bytes.size());
  // Writes one byte as four characters, with both digits present even for small values, so that a
  // newline (0x0A) becomes \x0a and not \xa. The parameter is unsigned char because a plain char
  // may be signed: a byte such as 0xC2 would then be negative, and shifting it right would give an
  // index before the start of hex.
  auto escape = [&](unsigned char c) {
    out += "\\x";
    // The high four bits come first, then the low four: for 0x1B, 0x1B >> 4 is 1 and 0x1B & 15 is
    // 11, which gives the digits "1" and "b".
    out += hex[c >> 4];
    out += hex[c & 15];
  };
  // An index and not a range-for, because the C1 case has to look at the byte after the current
  // one and then step over it.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The comparisons below need the byte as a value from 0 to 255. Where char is signed, 0xC2
    // would read as -62: it would pass for a control by being less than 0x20, and so would every
    // byte of Cyrillic text in UTF-8.
    auto c = static_cast<unsigned char>(bytes[i]);
    // Tested before the range below, which also contains 0 and would write it as \x00.
    if (c == 0) {
      out += "\\0";  // as the classic run shows it
    } else if (c < 0x20 || c == 0x7F) {
      // Tabs, carriage returns and newlines are escaped here too, not just the escape character. A
      // name or value holding a newline therefore stays on one line of the message, which keeps
      // captured messages at one line each: "a\nb" with a real newline between the letters is
      // shown as a\x0ab.
      escape(c);
    } else if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
      // U+0080 to U+009F in UTF-8: terminals take them as controls too.
      escape(c);
      // Both bytes of the pair are escaped, so U+009B (C2 9B) is shown as \xc2\x9b. The increment
      // takes the second byte here, and the loop's own increment then moves on to the byte after
      // the pair. Without it, the next turn would meet 0x9B alone, match none of the control cases
      // and copy it raw after the escaped C2. The index is in range because the condition has
      // already tested i + 1 against the size, before it read that byte.
      escape(static_cast<unsigned char>(bytes[++i]));
    } else {
      // Bytes from 0x80 up are copied unless they form the pair above, so names in UTF-8 stay
      // readable. They cannot be escaped by value alone: the Cyrillic letter U+041B is D0 9B, and
      // its second byte lies in the same range as the C1 controls' second byte. C2 followed by A0
      // or more (U+00B0, the degree sign, is C2 B0) is also copied, as is a C2 that ends the
      // string.
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Arguments are numbered, so a text may use one twice or in another order than its translation.
// With GR, -999 and 12, sentinel_note reads "note: curve GR holds -999 12 times; --null -999 would
// leave it out"; curve_unit_differs names {3} before {4} in English and {4} before {3} in Russian.
// A change in the order of a caller's arguments must therefore fit both texts. Shown is not called
// here, so bytes taken from an input file have to go through it before they are passed as
// arguments.
std::string message(Lang lang, Msg id, std::initializer_list<std::string_view> args) {
  // The arguments are views, and the strings behind them need to live until this call returns. A
  // temporary made in the call itself, such as shown(name) or another message used as an argument,
  // does so, as it lasts to the end of the caller's full expression. The text is built in a new
  // std::string, so unlike message_text this can fail for want of memory.
  return render(message_text(lang, id), args);
}

}  // namespace lasmean::las
