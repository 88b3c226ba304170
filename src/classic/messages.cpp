// The Russian texts are the legacy tool's, byte for byte once in code page
// 866: programs that read the console depend on them. The English ones are
// this project's translations, laid out the same way (the same leading line
// breaks and indents), so that the console looks alike in both.
#include "classic/messages.h"

#include "classic/console/console.h"

namespace lasmean::classic {

ConText msg_text(MsgId id) {
  switch (id) {
    case msg_usage:
      return {
          "\n        Программа осреднения кривых ГТИ LAS-формата.  "
          "\n   Параметры программы:"
          "\n Имена входного, выходного файлов, начальная, конечная глубина,"
          "\nчисло кривых, интервал осреднения, шаг пересчета задаются в командной строке"
          "\nпервым, вторым, третьим, четвертым, пятым, шестым и седьмым соответственно."
          "\n Если интервал осреднения равен 0, то осреднения не происходит."_ru,
          "\n        Averaging of LAS-format mud-logging curves.  "
          "\n   Program parameters:"
          "\n The names of the input and output files, the start and end depth,"
          "\nthe number of curves, the averaging interval and the output step are given on"
          "\nthe command line as the first to the seventh argument, in this order."
          "\n If the averaging interval is 0, nothing is averaged."};
    case msg_missing_args:
      return {"\n Задайте правильно параметры командной строки."_ru,
              "\n Give the command-line arguments correctly (lasmean --help shows them)."};
    case msg_curves_range:
      return {"\n Число кривых должно быть от 1 до 5."_ru, "\n The number of curves must be 1 to 5."};
    case msg_out_of_range:
      return {"\n Значение параметра вне допустимого диапазона: "_ru, "\n Argument value out of range: "};
    case msg_prompt_in:
      return {"Файл с кривыми LAS-формата-"_ru, "LAS file with the curves: "};
    case msg_prompt_out:
      return {"Файл с осредненной кривой LAS формата- "_ru, "LAS file for the averaged curves: "};
    case msg_open_error:
      return {"Ошибка открытия файла,"_ru, "Cannot open the file "};
    case msg_same_file:
      return {"Входной и выходной файлы совпадают,"_ru, "The output file is the input file: "};
    case msg_read_error:
      return {"Ошибка чтения файла,"_ru, "Cannot read the file "};
    case msg_write_error:
      return {"Ошибка записи файла,"_ru, "Cannot write the file "};
    case msg_steps_zero:
      return {"\n Шаг пересчета и шаг глубины входного файла равны 0."_ru,
              "\n The output step and the depth step of the input file are both 0."};
    case msg_no_input_step:
      return {"\n Шаг глубины входного файла не задан или равен 0."_ru,
              "\n The depth step of the input file is missing or 0."};
    case msg_window_rows:
      return {"\n Интервал осреднения должен составлять от 1 до 500 шагов глубины входного файла."_ru,
              "\n The averaging interval must be 1 to 500 depth steps of the input file."};
    case msg_data_error:
      return {"\n Ошибка в данных файла "_ru, "\n Bad data in the file "};
    case msg_short_row:
      return {"\n Неполная строка данных в конце файла "_ru,
              "\n Incomplete data row at the end of the file "};
    case msg_line:
      return {", строка "_ru, ", line "};
    case msg_no_memory:
      return {"\n Недостаточно памяти."_ru, "\n Not enough memory."};
    case msg_count_row:
      return {"\n В первой строке данных файла "_ru, "\n The first data row of the file "};
    case msg_count_section:
      return {"\n В разделе ~C файла "_ru, "\n The ~C section of the file "};
    case msg_count_values:
      return {" значений: "_ru, ", values: "};
    case msg_count_curve_lines:
      return {" кривых с глубиной: "_ru, ", curves with the depth: "};
    case msg_count_should:
      return {", а должно быть "_ru, ", but there should be "};
    case msg_count_curves:
      return {" (глубина и число кривых "_ru, " (the depth and the number of curves, "};
    case msg_at_most_five:
      return {" Осреднить можно не более 5 кривых."_ru, " At most 5 curves can be averaged."};
    case msg_decreasing:
      return {"\n Глубина в файле "_ru, "\n The depth in the file "};
    case msg_decreasing_end:
      return {" убывает: строки данных должны идти по возрастанию глубины."_ru,
              " decreases: the data rows must go by increasing depth."};
    case msg_spacing:
      return {"\n Шаг глубины в строках данных файла "_ru, "\n The depth step of the data rows of the file "};
    case msg_spacing_step:
      return {") не равен шагу STEP ("_ru, ") is not the STEP ("};
    case msg_in_file:
      return {"\n В файле "_ru, "\n The file "};
    case msg_no_data_line:
      return {" нет раздела данных (~A)."_ru, " has no data section (~A)."};
    case msg_no_window:
      return {" нет ни одного полного окна осреднения в заданном интервале глубин."_ru,
              " has no complete averaging window in the given depth range."};
    case msg_nulls:
      return {" значений, равных NULL ("_ru, ": values equal to NULL ("};
    case msg_nulls_count:
      return {"), осреднено как данные: "_ru, ") averaged as data: "};
    case msg_file:
      return {"\n Файл "_ru, "\n The file "};
    case msg_las3:
      return {" записан в формате LAS 3.0, он не поддерживается."_ru,
              " is in LAS 3.0, which is not supported."};
    case msg_utf16:
      return {" записан в кодировке UTF-16, она не поддерживается."_ru,
              " is in UTF-16, which is not supported."};
    case msg_data_section:
      return {"\n В разделе данных файла "_ru, "\n The data section of the file "};
    case msg_no_rows:
      return {" нет ни одной строки."_ru, " holds no row."};
    case msg_count:
      break;
  }
  return {};
}

void con_msg(Console& con, MsgId id) {
  con_write(con, text_in(msg_text(id), con.lang));
}

}  // namespace lasmean::classic
