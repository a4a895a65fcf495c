<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Errors</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Датчик не найден</source>
        <translation>Sensor not found</translation>
    </message>
    <message>
        <source>Ошибка обработки</source>
        <translation>Processing error</translation>
    </message>
    <message>
        <source>Сначала найдите датчик: сравнение читает его параметры</source>
        <translation>Find a sensor first: the comparison reads its parameters</translation>
    </message>
    <message>
        <source>Недопустимое значение предела оси</source>
        <translation>Invalid axis limit</translation>
    </message>
    <message>
        <source>Максимум оси меньше минимума</source>
        <translation>Axis maximum below its minimum</translation>
    </message>
    <message>
        <source>Минимум оси больше максимума</source>
        <translation>Axis minimum above its maximum</translation>
    </message>
</context>
<context>
    <name>Readings</name>
    <message>
        <source>Вне диапазона</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source> мм</source>
        <translation> mm</translation>
    </message>
</context>
<context>
    <name>SensorListing</name>
    <message>
        <source>Адрес: </source>
        <translation>Address: </translation>
    </message>
    <message>
        <source>Скорость: </source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source>  бод</source>
        <translation>  baud</translation>
    </message>
    <message>
        <source>Модель: </source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>Ближняя граница: </source>
        <translation>Near limit: </translation>
    </message>
    <message>
        <source>Диапазон измерений: </source>
        <translation>Measuring range: </translation>
    </message>
    <message>
        <source>Серийный номер: </source>
        <translation>Serial number: </translation>
    </message>
    <message>
        <source>Вероятно, на этом адресе два датчика</source>
        <translation>Probably two sensors at this address</translation>
    </message>
    <message>
        <source>Ответ на запрос идентификации искажён: это не датчик</source>
        <translation>The identification answer is garbled: this is no sensor</translation>
    </message>
    <message>
        <source>скорость линии сервера</source>
        <translation>the server&apos;s line speed</translation>
    </message>
    <message>
        <source> бод</source>
        <translation> baud</translation>
    </message>
</context>
<context>
    <name>Traffic</name>
    <message>
        <source># время от открытия, с  время  направление  скорость  данные  [hex]</source>
        <translation># since open, s  time  direction  speed  data  [hex]</translation>
    </message>
    <message>
        <source>Передано</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Принято</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>Эхо</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>Эхо, не подавлено</source>
        <translation>Echo, not suppressed</translation>
    </message>
</context>
<context>
    <name>ui::FileText</name>
    <message>
        <source>объект</source>
        <translation>an object</translation>
    </message>
    <message>
        <source>текст</source>
        <translation>a text</translation>
    </message>
    <message>
        <source>время ISO 8601, например &quot;2024-05-01T10:20:30Z&quot;</source>
        <translation>an ISO 8601 time such as &quot;2024-05-01T10:20:30Z&quot;</translation>
    </message>
    <message>
        <source>число</source>
        <translation>a number</translation>
    </message>
    <message>
        <source>число больше 0</source>
        <translation>a number above 0</translation>
    </message>
    <message>
        <source>две шестнадцатеричные цифры, от &quot;00&quot; до &quot;FF&quot;</source>
        <translation>two hexadecimal digits, &quot;00&quot; to &quot;FF&quot;</translation>
    </message>
    <message>
        <source>от %1 до %2%3%4</source>
        <translation>%1 to %2%3%4</translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
    <message>
        <source> с шагом </source>
        <translation> in steps of </translation>
    </message>
    <message>
        <source>, целое число</source>
        <translation>, a whole number</translation>
    </message>
    <message>
        <source>одно из значений: </source>
        <translation>one of: </translation>
    </message>
    <message>
        <source>Нет места на устройстве</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>Превышена дисковая квота</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>Файл слишком велик</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>Нет доступа</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Файловая система доступна только для чтения</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>Нет такого файла или папки</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>Это папка</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>Ошибка ввода-вывода</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Не удалось записать файл «%1»: %2</source>
        <translation>Cannot write the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>планом шины</source>
        <translation>a bus plan</translation>
    </message>
    <message>
        <source>файлом параметров</source>
        <translation>a parameter file</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл «%1»: %2</source>
        <translation>Cannot read the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Файл «%1» не является %2: он больше %3 байт</source>
        <translation>The file &quot;%1&quot; is not %2: it is larger than %3 bytes</translation>
    </message>
    <message>
        <source>Файл «%1» не является %2: %3 (позиция %4)</source>
        <translation>The file &quot;%1&quot; is not %2: %3 (at offset %4)</translation>
    </message>
    <message>
        <source>Файл «%1» не является %2: в нём нет объекта JSON</source>
        <translation>The file &quot;%1&quot; is not %2: it holds no JSON object</translation>
    </message>
    <message>
        <source>В файле «%1» нет ключа «%2»</source>
        <translation>The file &quot;%1&quot; has no key &quot;%2&quot;</translation>
    </message>
    <message>
        <source>В файле «%1» неизвестный ключ «%2»</source>
        <translation>The file &quot;%1&quot; has an unknown key &quot;%2&quot;</translation>
    </message>
    <message>
        <source>В файле «%1» ключ «%2» указан дважды</source>
        <translation>The file &quot;%1&quot; gives the key &quot;%2&quot; twice</translation>
    </message>
    <message>
        <source>Файл «%1»: «%2» — допустимо %3; в файле %4</source>
        <translation>The file &quot;%1&quot;: &quot;%2&quot; must be %3; the file has %4</translation>
    </message>
    <message>
        <source>Файл «%1»: «%2» равно %3, как и «%4»; значения должны различаться</source>
        <translation>The file &quot;%1&quot;: &quot;%2&quot; is %3, as &quot;%4&quot; is; they must differ</translation>
    </message>
    <message>
        <source>Файл «%1» не является записью потока: %2</source>
        <translation>The file “%1” is not a stream recording: %2</translation>
    </message>
    <message>
        <source>строка %1 — %2; в файле «%3»</source>
        <translation>line %1: %2; the file has “%3”</translation>
    </message>
    <message>
        <source>он больше %1 МБ</source>
        <translation>it is larger than %1 MB</translation>
    </message>
    <message>
        <source>файл пуст</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>первая строка должна быть «%1»; в файле «%2»</source>
        <translation>the first line must be “%1”; the file has “%2”</translation>
    </message>
    <message>
        <source>нужно четыре значения через запятую</source>
        <translation>four values separated by commas are needed</translation>
    </message>
    <message>
        <source>время должно быть как 2025-05-01T10:20:30.123+03:00</source>
        <translation>the time must be written as 2025-05-01T10:20:30.123+03:00</translation>
    </message>
    <message>
        <source>секунды должны быть числом с тремя знаками после точки</source>
        <translation>the seconds must be a number with three decimals after a point</translation>
    </message>
    <message>
        <source>секунд меньше, чем в строке перед ней</source>
        <translation>fewer seconds than in the line before</translation>
    </message>
    <message>
        <source>отсчёт должен быть целым числом от 0 до 65535</source>
        <translation>the raw value must be a whole number from 0 to 65535</translation>
    </message>
    <message>
        <source>миллиметры должны быть числом, а при отсчёте 65535 (вне диапазона) — пусты</source>
        <translation>the millimetres must be a number, and empty for the raw value 65535 (out of range)</translation>
    </message>
    <message>
        <source>в нём нет ни одного отсчёта</source>
        <translation>it holds no sample</translation>
    </message>
</context>
<context>
    <name>ui::TBusPage</name>
    <message>
        <source>Обзор шины</source>
        <translation>Bus overview</translation>
    </message>
    <message>
        <source>Запустить обзор</source>
        <translation>Start overview</translation>
    </message>
    <message>
        <source>Опрашивать по кругу все датчики таблицы, каждый следующий запрос сразу после ответа на предыдущий</source>
        <translation>Poll every sensor of the table in turn, each request as soon as the previous one is answered</translation>
    </message>
    <message>
        <source>Остановить обзор</source>
        <translation>Stop overview</translation>
    </message>
    <message>
        <source>План шины…</source>
        <translation>Bus plan…</translation>
    </message>
    <message>
        <source>Показать в таблице позиции плана шины вместо датчиков последнего поиска</source>
        <translation>Show the positions of a bus plan in the table instead of the sensors of the last search</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Выполните поиск датчиков или загрузите план шины</source>
        <translation>Search for sensors or load a bus plan</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Метка</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Последнее, мм</source>
        <translation>Latest, mm</translation>
    </message>
    <message>
        <source>Мин., мм</source>
        <translation>Min., mm</translation>
    </message>
    <message>
        <source>Макс., мм</source>
        <translation>Max., mm</translation>
    </message>
    <message>
        <source>Среднее, мм</source>
        <translation>Mean, mm</translation>
    </message>
    <message>
        <source>Опросов/с</source>
        <translation>Polls/s</translation>
    </message>
    <message>
        <source>Ошибок</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Ответы, не пришедшие вовремя, и ответы с ошибкой</source>
        <translation>Answers that did not come in time, and malformed answers</translation>
    </message>
    <message>
        <source>План шины</source>
        <translation>Bus plan</translation>
    </message>
    <message>
        <source>План шины (*.json);;Все файлы (*)</source>
        <translation>Bus plan (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>Датчики последнего поиска: %1</source>
        <translation>Sensors of the last search: %1</translation>
    </message>
    <message>
        <source>План шины %1: позиций %2</source>
        <translation>Bus plan %1: %2 positions</translation>
    </message>
    <message>
        <source>Нет датчиков: выполните поиск или загрузите план шины</source>
        <translation>No sensors: search for sensors or load a bus plan</translation>
    </message>
    <message>
        <source>Идёт поток результатов: сначала остановите поток</source>
        <translation>A result stream is running: stop the stream first</translation>
    </message>
    <message>
        <source>Идёт другая операция: дождитесь её конца</source>
        <translation>Another operation is running: wait for it to end</translation>
    </message>
    <message>
        <source>Идёт обзор шины</source>
        <translation>Bus overview running</translation>
    </message>
    <message>
        <source>Останавливаем обзор…</source>
        <translation>Stopping the overview…</translation>
    </message>
    <message>
        <source>Обзор остановлен</source>
        <translation>Overview stopped</translation>
    </message>
    <message>
        <source>не отвечает</source>
        <translation>not answering</translation>
    </message>
    <message>
        <source>Ответ, мс</source>
        <translation>Reply, ms</translation>
    </message>
    <message>
        <source>Время ответа датчика: от запроса до ответа</source>
        <translation>The sensor&apos;s reply time: from the request to its answer</translation>
    </message>
    <message>
        <source>Ошибки по видам: без ответа + поздние ответы + искажённые ответы</source>
        <translation>Errors by kind: no answer + late answers + garbled answers</translation>
    </message>
    <message>
        <source>Ошибки по видам: без ответа + искажённые ответы</source>
        <translation>Errors by kind: no answer + garbled answers</translation>
    </message>
</context>
<context>
    <name>ui::TChart</name>
    <message>
        <source>Показания датчика</source>
        <translation>Sensor reading</translation>
    </message>
    <message>
        <source>Номер отсчета</source>
        <translation>Sample number</translation>
    </message>
    <message>
        <source>Начало диапазона</source>
        <translation>Range start</translation>
    </message>
    <message>
        <source>Конец диапазона</source>
        <translation>Range end</translation>
    </message>
    <message>
        <source>Время, с</source>
        <translation>Time, s</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>ui::TCommissioningDialog</name>
    <message>
        <source>Порт не открывается</source>
        <translation>The port does not open</translation>
    </message>
    <message>
        <source>Датчик не найден ни на одном адресе и скорости</source>
        <translation>No sensor found at any address or speed</translation>
    </message>
    <message>
        <source>Датчик не ответил на запрос идентификации</source>
        <translation>The sensor did not answer the identification request</translation>
    </message>
    <message>
        <source>Датчик с серийным номером %1 уже введён в позиции %2: подключите следующий</source>
        <translation>The sensor with serial number %1 is already commissioned at position %2: connect the next one</translation>
    </message>
    <message>
        <source>Датчик перестал отвечать</source>
        <translation>The sensor stopped answering</translation>
    </message>
    <message>
        <source>Запись не завершена</source>
        <translation>The write did not finish</translation>
    </message>
    <message>
        <source>Прочитанные параметры отличаются от записанных</source>
        <translation>The parameters read back differ from those written</translation>
    </message>
    <message>
        <source>Ввод в эксплуатацию</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>Подключите один датчик позиции %1 (%2, адрес %3).</source>
        <translation>Connect the one sensor of position %1 (%2, address %3).</translation>
    </message>
    <message>
        <source>Далее</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Пропустить</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Повторить предыдущую</source>
        <translation>Redo the previous one</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>поиск</source>
        <translation>search</translation>
    </message>
    <message>
        <source>запись</source>
        <translation>write</translation>
    </message>
    <message>
        <source>сохранение во FLASH</source>
        <translation>saving to FLASH</translation>
    </message>
    <message>
        <source>проверка</source>
        <translation>check</translation>
    </message>
    <message>
        <source>Позиция %1: %2</source>
        <translation>Position %1: %2</translation>
    </message>
    <message>
        <source>Позиция %1: найден датчик %2, адрес %3, %4</source>
        <translation>Position %1: found sensor %2, address %3, %4</translation>
    </message>
    <message>
        <source>Позиция %1 введена</source>
        <translation>Position %1 commissioned</translation>
    </message>
    <message>
        <source>Открыть план…</source>
        <translation>Open plan…</translation>
    </message>
    <message>
        <source>Позиция</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Метка</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Ввести в эксплуатацию</source>
        <translation>Commission</translation>
    </message>
    <message>
        <source>Проверить шину</source>
        <translation>Verify bus</translation>
    </message>
    <message>
        <source>Ввод в эксплуатацию…</source>
        <translation>Commissioning…</translation>
    </message>
    <message>
        <source>Проверить шину…</source>
        <translation>Verify bus…</translation>
    </message>
    <message>
        <source>План шины</source>
        <translation>Bus plan</translation>
    </message>
    <message>
        <source>План шины (*.json);;Все файлы (*)</source>
        <translation>Bus plan (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>Ввод в эксплуатацию завершён</source>
        <translation>Commissioning finished</translation>
    </message>
    <message>
        <source>Ввод в эксплуатацию остановлен</source>
        <translation>Commissioning stopped</translation>
    </message>
    <message>
        <source>вероятно, два датчика на адресе</source>
        <translation>probably two sensors at the address</translation>
    </message>
    <message>
        <source>файл параметров не читается</source>
        <translation>the parameter file cannot be read</translation>
    </message>
    <message>
        <source>не прочитаны</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>совпадают</source>
        <translation>equal</translation>
    </message>
    <message>
        <source>отличаются: %1</source>
        <translation>differ: %1</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>Шина совпадает с планом</source>
        <translation>The bus matches the plan</translation>
    </message>
    <message>
        <source>Шина не совпадает с планом</source>
        <translation>The bus does not match the plan</translation>
    </message>
    <message>
        <source>Вероятно, на одном адресе два датчика: подключите только датчик этой позиции</source>
        <translation>Probably two sensors at one address: connect only this position&apos;s sensor</translation>
    </message>
    <message>
        <source>%1 при %2</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>Отвечает не один датчик: %1; подключите только датчик этой позиции</source>
        <translation>More than one sensor answers: %1; connect the sensor of this position alone</translation>
    </message>
    <message>
        <source>Ответ на запрос идентификации дважды искажён: датчика нет</source>
        <translation>The identification answer came garbled twice: no sensor to commission</translation>
    </message>
    <message>
        <source>Датчик %1 (серийный номер %2) отвечает на адресе, которого нет в плане</source>
        <translation>Sensor %1 (serial number %2) answers at an address the plan does not name</translation>
    </message>
    <message>
        <source>%1. Ввод в эксплуатацию остановлен: в плане остались позиции, введённые до этой</source>
        <translation>%1. Commissioning stopped: the plan keeps the positions commissioned before this one</translation>
    </message>
    <message>
        <source>План шины не выбран: откройте план или создайте новый</source>
        <translation>No bus plan chosen: open a plan or make a new one</translation>
    </message>
    <message>
        <source>Создать план…</source>
        <translation>New plan…</translation>
    </message>
    <message>
        <source>Изменить план…</source>
        <translation>Edit plan…</translation>
    </message>
    <message>
        <source>План шины не выбран. Ввод в эксплуатацию и проверка шины идут по плану: откройте готовый план или создайте новый.</source>
        <translation>No bus plan chosen. Commissioning and verifying the bus follow a plan: open a plan or make a new one.</translation>
    </message>
    <message>
        <source>Сейчас нельзя: дождитесь конца операции, остановите поток результатов или обзор шины</source>
        <translation>Not now: wait for the operation to end, or stop the result stream or the bus overview</translation>
    </message>
    <message>
        <source>не введена: в плане нет серийного номера</source>
        <translation>not commissioned: the plan holds no serial number</translation>
    </message>
    <message>
        <source>отвечает датчик с серийным номером %1, в плане %2</source>
        <translation>serial number %1 answers, the plan has %2</translation>
    </message>
    <message>
        <source>параметры не прочитаны</source>
        <translation>parameters not read</translation>
    </message>
    <message>
        <source>параметры отличаются: %1</source>
        <translation>parameters differ: %1</translation>
    </message>
    <message>
        <source>Позиция %1 (%2, адрес %3): %4</source>
        <translation>Position %1 (%2, address %3): %4</translation>
    </message>
</context>
<context>
    <name>ui::TComparisonDialog</name>
    <message>
        <source>только отличия</source>
        <translation>differences only</translation>
    </message>
    <message>
        <source>с сетевым адресом</source>
        <translation>with the network address</translation>
    </message>
    <message>
        <source>со скоростью UART</source>
        <translation>with the UART speed</translation>
    </message>
    <message>
        <source>Записать отличия</source>
        <translation>Write differences</translation>
    </message>
    <message>
        <source>Сравнение с файлом</source>
        <translation>Comparison with a file</translation>
    </message>
    <message>
        <source>Файл: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>В файле</source>
        <translation>In the file</translation>
    </message>
    <message>
        <source>В датчике</source>
        <translation>In the sensor</translation>
    </message>
    <message>
        <source>Сетевой адрес сравнивается и записывается, только когда отмечено</source>
        <translation>The network address is compared and written only when ticked</translation>
    </message>
    <message>
        <source>Скорость UART сравнивается и записывается, только когда отмечено</source>
        <translation>The UART speed is compared and written only when ticked</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Датчик не прочитан: в таблице прежние значения</source>
        <translation>The sensor was not read: the table shows the values before</translation>
    </message>
    <message>
        <source>Датчик: %1</source>
        <translation>Sensor: %1</translation>
    </message>
    <message>
        <source>В датчике не так, как в файле</source>
        <translation>The sensor differs from the file</translation>
    </message>
    <message>
        <source>Параметры датчика совпадают с файлом</source>
        <translation>The sensor&apos;s parameters match the file</translation>
    </message>
    <message>
        <source>Отличающихся параметров: %1</source>
        <translation>Parameters that differ: %1</translation>
    </message>
    <message>
        <source>Запись не завершена: датчик не ответил</source>
        <translation>The write did not finish: the sensor did not answer</translation>
    </message>
    <message>
        <source>Записано регистров: %1, датчик прочитан заново.</source>
        <translation>Registers written: %1; the sensor read again.</translation>
    </message>
    <message>
        <source>Обмен с датчиком…</source>
        <translation>Talking to the sensor…</translation>
    </message>
    <message>
        <source>Чтение не запущено: дождитесь конца операции, остановите поток результатов или обзор шины</source>
        <translation>The read did not start: wait for the operation to end, or stop the result stream or the bus overview</translation>
    </message>
    <message>
        <source>Запись не запущена: дождитесь конца операции, остановите поток результатов или обзор шины</source>
        <translation>The write did not start: wait for the operation to end, or stop the result stream or the bus overview</translation>
    </message>
    <message>
        <source>Записано регистров: %1, но датчик не прочитан заново: в таблице прежние значения</source>
        <translation>Registers written: %1, but the sensor was not read again: the table shows the former values</translation>
    </message>
</context>
<context>
    <name>ui::TLatchPanel</name>
    <message>
        <source>Вкл/Выкл</source>
        <translation>On/Off</translation>
    </message>
    <message>
        <source>Выбрать действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>Вкл</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Выкл</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Результат защелкнут</source>
        <translation>Result latched</translation>
    </message>
    <message>
        <source>Результат прочитан из защелки</source>
        <translation>Latched result read</translation>
    </message>
    <message>
        <source>Последний Результат прочитан</source>
        <translation>Last result read</translation>
    </message>
</context>
<context>
    <name>ui::TLineTools</name>
    <message>
        <source>Связь с портом потеряна: %1</source>
        <translation>Connection to the port lost: %1</translation>
    </message>
    <message>
        <source>Порт снова открыт: %1</source>
        <translation>Port open again: %1</translation>
    </message>
</context>
<context>
    <name>ui::TMainWindow</name>
    <message>
        <source>Датчик расстояния</source>
        <translation>Distance sensor</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Адрес активного датчика</source>
        <translation>Active sensor address</translation>
    </message>
    <message>
        <source>Найти датчик</source>
        <translation>Find sensor</translation>
    </message>
    <message>
        <source>вкл</source>
        <translation>on</translation>
    </message>
    <message>
        <source>выкл</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Вкл/Выкл</source>
        <translation>On/Off</translation>
    </message>
    <message>
        <source>Выберите действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>Искать Датчики</source>
        <translation>Search sensors</translation>
    </message>
    <message>
        <source>Задержка при поиске, мс</source>
        <translation>Search delay, ms</translation>
    </message>
    <message>
        <source>Верхняя граница поиска (2-255)</source>
        <translation>Search upper limit (2-255)</translation>
    </message>
    <message>
        <source>Параметры датчика</source>
        <translation>Sensor parameters</translation>
    </message>
    <message>
        <source>Читать параметры</source>
        <translation>Read parameters</translation>
    </message>
    <message>
        <source>Записать параметры</source>
        <translation>Write parameters</translation>
    </message>
    <message>
        <source>Параметры По умолчанию</source>
        <translation>Default parameters</translation>
    </message>
    <message>
        <source>Записать в FLASH</source>
        <translation>Save to FLASH</translation>
    </message>
    <message>
        <source>Сетевой адрес</source>
        <translation>Bus address</translation>
    </message>
    <message>
        <source>Датчик вкл/выкл при подаче питания</source>
        <translation>Sensor on/off at power-up</translation>
    </message>
    <message>
        <source>Аналоговый выход включить, выключить</source>
        <translation>Analog output on, off</translation>
    </message>
    <message>
        <source>Скорость UART</source>
        <translation>UART speed</translation>
    </message>
    <message>
        <source>9600 бод</source>
        <translation>9600 baud</translation>
    </message>
    <message>
        <source>19200 бод</source>
        <translation>19200 baud</translation>
    </message>
    <message>
        <source>38400 бод</source>
        <translation>38400 baud</translation>
    </message>
    <message>
        <source>57600 бод</source>
        <translation>57600 baud</translation>
    </message>
    <message>
        <source>115200 бод</source>
        <translation>115200 baud</translation>
    </message>
    <message>
        <source>Период измерения датчика,t</source>
        <translation>Measuring period, t</translation>
    </message>
    <message>
        <source>мс</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Константа, задающая период выдачи данных,n</source>
        <translation>Output period factor, n</translation>
    </message>
    <message>
        <source>Период выдачи данных,T=n*t:</source>
        <translation>Output period, T=n*t:</translation>
    </message>
    <message>
        <source>Допустимое время  отсутствия результата</source>
        <translation>Allowed time without a result</translation>
    </message>
    <message>
        <source>Количество точек усреднения</source>
        <translation>Averaging points</translation>
    </message>
    <message>
        <source>Подавление фона</source>
        <translation>Background filter</translation>
    </message>
    <message>
        <source>выключено</source>
        <translation>off</translation>
    </message>
    <message>
        <source>включено</source>
        <translation>on</translation>
    </message>
    <message>
        <source>Яркость лазера</source>
        <translation>Laser brightness</translation>
    </message>
    <message>
        <source>Ниж гр-ца аналог вы-да </source>
        <translation>Analog output low limit</translation>
    </message>
    <message>
        <source>Верх гр-ца аналог вы-да</source>
        <translation>Analog output high limit</translation>
    </message>
    <message>
        <source>Первый перепад первого дискр выхода </source>
        <translation>Output 1, first edge</translation>
    </message>
    <message>
        <source>Второй перепад первого дискр выхода </source>
        <translation>Output 1, second edge</translation>
    </message>
    <message>
        <source>Первый перепад второго дискр выхода </source>
        <translation>Output 2, first edge</translation>
    </message>
    <message>
        <source>Второй перепад второго дискр выхода </source>
        <translation>Output 2, second edge</translation>
    </message>
    <message>
        <source>Настройка Дискретных выходов</source>
        <translation>Discrete outputs</translation>
    </message>
    <message>
        <source>Первый выход</source>
        <translation>Output 1</translation>
    </message>
    <message>
        <source>Второй выход</source>
        <translation>Output 2</translation>
    </message>
    <message>
        <source>Поток результатов</source>
        <translation>Result stream</translation>
    </message>
    <message>
        <source>Запустить поток</source>
        <translation>Start stream</translation>
    </message>
    <message>
        <source>Остановить поток</source>
        <translation>Stop stream</translation>
    </message>
    <message>
        <source>Текущий результат</source>
        <translation>Current result</translation>
    </message>
    <message>
        <source>Вывод результатов</source>
        <translation>Results shown</translation>
    </message>
    <message>
        <source>Защелкивание результата</source>
        <translation>Result latch</translation>
    </message>
    <message>
        <source>Выбрать действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>Защелкнуть результат</source>
        <translation>Latch result</translation>
    </message>
    <message>
        <source>Считать Из Защелки</source>
        <translation>Read latched</translation>
    </message>
    <message>
        <source>Считать последний результат</source>
        <translation>Read last result</translation>
    </message>
    <message>
        <source>Превышен интервал ожидания ответа от датчика</source>
        <translation>The sensor did not answer in time</translation>
    </message>
    <message>
        <source>Идёт поток результатов: сначала остановите поток</source>
        <translation>A result stream is running: stop the stream first</translation>
    </message>
    <message>
        <source>Датчик не выбран: найдите датчики на странице «Найти датчик»</source>
        <translation>No sensor selected: find sensors on the page &quot;Find sensor&quot;</translation>
    </message>
    <message>
        <source>дискр выход выкл</source>
        <translation>output off</translation>
    </message>
    <message>
        <source>дискр выход вкл - нач знач  - 0</source>
        <translation>output on, initial 0</translation>
    </message>
    <message>
        <source>дискр выход вкл - нач знач - 1</source>
        <translation>output on, initial 1</translation>
    </message>
    <message>
        <source>От начала диапазона</source>
        <translation>From range start</translation>
    </message>
    <message>
        <source>От датчика</source>
        <translation>From sensor</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>чтение регистра %1</source>
        <translation>the read of register %1</translation>
    </message>
    <message>
        <source>запрос идентификации</source>
        <translation>the identification request</translation>
    </message>
    <message>
        <source>чтение результата из защелки</source>
        <translation>the read of the latched result</translation>
    </message>
    <message>
        <source>чтение последнего результата</source>
        <translation>the read of the last result</translation>
    </message>
    <message>
        <source>восстановление параметров по умолчанию</source>
        <translation>the restore of the defaults</translation>
    </message>
    <message>
        <source>Нет ответа датчика %1 на %2: дважды пришёл не тот ответ. Ничего не принято.</source>
        <translation>Sensor %1 did not answer %2: another reply came in its place, twice. Nothing was taken.</translation>
    </message>
    <message>
        <source>Идёт обзор шины: сначала остановите обзор</source>
        <translation>A bus overview is running: stop the overview first</translation>
    </message>
</context>
<context>
    <name>ui::TParameterFilePanel</name>
    <message>
        <source>Файлы параметров (*.json);;Все файлы (*)</source>
        <translation>Parameter files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>Идёт другая операция: дождитесь её конца</source>
        <translation>Another operation is running: wait for it to end</translation>
    </message>
    <message>
        <source>Сохранить в файл…</source>
        <translation>Save to file…</translation>
    </message>
    <message>
        <source>Загрузить из файла…</source>
        <translation>Load from file…</translation>
    </message>
    <message>
        <source>Сравнить с файлом…</source>
        <translation>Compare with file…</translation>
    </message>
    <message>
        <source>Сохранить параметры в файл</source>
        <translation>Save the parameters to a file</translation>
    </message>
    <message>
        <source>Загрузить параметры из файла</source>
        <translation>Load the parameters from a file</translation>
    </message>
    <message>
        <source>Сравнить параметры датчика с файлом</source>
        <translation>Compare the sensor&apos;s parameters with a file</translation>
    </message>
</context>
<context>
    <name>ui::TParameterPanel</name>
    <message>
        <source>Чтение...</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <source>Чтение параметров завершено</source>
        <translation>Parameters read</translation>
    </message>
    <message>
        <source>Параметры по умолчанию установлены</source>
        <translation>Default parameters restored</translation>
    </message>
    <message>
        <source>Запись...</source>
        <translation>Writing...</translation>
    </message>
    <message>
        <source>Параметры записаны</source>
        <translation>Parameters written</translation>
    </message>
    <message>
        <source>Параметры записанны в FLASH</source>
        <translation>Parameters saved to FLASH</translation>
    </message>
    <message>
        <source>Выбрать действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>%1: допустимы значения от %2 до %3%4</source>
        <translation>%1: allowed values are %2 to %3%4</translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>код %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>%1: %2
%3: %4</source>
        <translation>%1: %2
%3: %4</translation>
    </message>
</context>
<context>
    <name>ui::TPlanEditor</name>
    <message>
        <source>План шины</source>
        <translation>Bus plan</translation>
    </message>
    <message>
        <source>Скорость шины</source>
        <translation>Bus speed</translation>
    </message>
    <message>
        <source>%1 бод</source>
        <translation>%1 baud</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Метка</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Файл параметров</source>
        <translation>Parameter file</translation>
    </message>
    <message>
        <source>Введён</source>
        <translation>Commissioned</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Выше</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Ниже</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Файл параметров…</source>
        <translation>Parameter file…</translation>
    </message>
    <message>
        <source>Без файла</source>
        <translation>No file</translation>
    </message>
    <message>
        <source>Создать из найденных</source>
        <translation>Make from found</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Новый план, ещё не сохранён</source>
        <translation>New plan, not saved yet</translation>
    </message>
    <message>
        <source>План: %1</source>
        <translation>Plan: %1</translation>
    </message>
    <message>
        <source>Двойной щелчок выбирает файл параметров</source>
        <translation>Double-click to choose the parameter file</translation>
    </message>
    <message>
        <source>Все адреса от 1 до 255 уже заняты</source>
        <translation>Every address from 1 to 255 is taken</translation>
    </message>
    <message>
        <source>Выберите позицию в таблице</source>
        <translation>Select a position in the table</translation>
    </message>
    <message>
        <source>Файл параметров позиции</source>
        <translation>Parameter file of the position</translation>
    </message>
    <message>
        <source>Файлы параметров (*.json);;Все файлы (*)</source>
        <translation>Parameter files (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>Нет найденных датчиков: сначала выполните поиск на странице «Найти датчик»</source>
        <translation>No sensors found: search first on the page &quot;Find sensor&quot;</translation>
    </message>
    <message>
        <source>Заменить позиции плана датчиками последнего поиска?</source>
        <translation>Replace the plan&apos;s positions with the sensors of the last search?</translation>
    </message>
    <message>
        <source>Позиций из найденных датчиков: %1. Впишите метки и сохраните план.</source>
        <translation>Positions from the sensors found: %1. Fill in the labels and save the plan.</translation>
    </message>
    <message>
        <source>Сохранить план шины</source>
        <translation>Save the bus plan</translation>
    </message>
    <message>
        <source>План шины (*.json);;Все файлы (*)</source>
        <translation>Bus plan (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>План не сохранён: %1</source>
        <translation>The plan was not saved: %1</translation>
    </message>
    <message>
        <source>План сохранён</source>
        <translation>Plan saved</translation>
    </message>
    <message>
        <source>Добавьте позиции или создайте их из датчиков, найденных последним поиском</source>
        <translation>Add positions, or make them from the sensors the last search found</translation>
    </message>
    <message>
        <source>План не сохранён: у позиций %1 и %2 один адрес %3, а у каждого датчика шины свой</source>
        <translation>The plan was not saved: positions %1 and %2 have the one address %3, and each sensor of a bus needs its own</translation>
    </message>
</context>
<context>
    <name>ui::TPortBox</name>
    <message>
        <source>Добавить сетевой порт…</source>
        <translation>Add network port…</translation>
    </message>
    <message>
        <source>Забыть сетевой порт %1</source>
        <translation>Forget network port %1</translation>
    </message>
    <message>
        <source>Сетевой порт</source>
        <translation>Network port</translation>
    </message>
    <message>
        <source>Адрес: tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ</source>
        <translation>Address: tcp://HOST:PORT or rfc2217://HOST:PORT</translation>
    </message>
    <message>
        <source>Это не адрес сетевого порта: %1</source>
        <translation>Not a network port address: %1</translation>
    </message>
    <message>
        <source>Сетевой порт…</source>
        <translation>Network port…</translation>
    </message>
    <message>
        <source>Добавить сетевой порт по адресу: tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ</source>
        <translation>Add a network port by its address: tcp://HOST:PORT or rfc2217://HOST:PORT</translation>
    </message>
</context>
<context>
    <name>ui::TSearchPanel</name>
    <message>
        <source>%1 бод</source>
        <translation>%1 baud</translation>
    </message>
    <message>
        <source>%1, серийный номер %2, %3</source>
        <translation>%1, serial number %2, %3</translation>
    </message>
    <message>
        <source>Список датчиков устарел: выполните поиск заново</source>
        <translation>The sensor list is out of date: search again</translation>
    </message>
    <message>
        <source>Выбрать действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>Поиск только при %1 бод: порт tcp:// не меняет скорость линии; для поиска на всех скоростях используйте rfc2217://</source>
        <translation>Searching at %1 baud only: a tcp:// port cannot change the line&apos;s speed; use rfc2217:// to search at every speed</translation>
    </message>
    <message>
        <source>Поиск...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Поиск Завершен</source>
        <translation>Search finished</translation>
    </message>
    <message>
        <source>не найден</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>Не найдено на адресе %1 при %2 бод</source>
        <translation>Nothing found at address %1 at %2 baud</translation>
    </message>
    <message>
        <source>Не найдено на адресах %1–%2 при %3 бод</source>
        <translation>Nothing found at addresses %1–%2 at %3 baud</translation>
    </message>
    <message>
        <source>; датчик с адресом выше %1 найдётся с большей верхней границей поиска</source>
        <translation>; a sensor above address %1 needs a higher upper limit</translation>
    </message>
    <message>
        <source>ошибка поиска</source>
        <translation>search error</translation>
    </message>
    <message>
        <source>Порт поиска: %1</source>
        <translation>Port searched: %1</translation>
    </message>
    <message>
        <source>скорость линии сервера</source>
        <translation>the server&apos;s line speed</translation>
    </message>
</context>
<context>
    <name>ui::TSettingsPanel</name>
    <message>
        <source>Язык окна меняется при следующем запуске</source>
        <translation>The window&apos;s language changes at the next start</translation>
    </message>
</context>
<context>
    <name>ui::TStatisticsBox</name>
    <message>
        <source>Отсчетов:</source>
        <translation>Samples:</translation>
    </message>
    <message>
        <source>Частота:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>Минимум:</source>
        <translation>Minimum:</translation>
    </message>
    <message>
        <source>Максимум:</source>
        <translation>Maximum:</translation>
    </message>
    <message>
        <source>Среднее:</source>
        <translation>Mean:</translation>
    </message>
    <message>
        <source>СКО:</source>
        <translation>Std. dev.:</translation>
    </message>
    <message>
        <source>Вне диапазона:</source>
        <translation>Out of range:</translation>
    </message>
    <message>
        <source>Потеряно / с ошибкой:</source>
        <translation>Lost / malformed:</translation>
    </message>
    <message>
        <source>Статистика</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Отсчеты на графике</source>
        <translation>Samples in view</translation>
    </message>
    <message>
        <source>Весь поток</source>
        <translation>Whole stream</translation>
    </message>
    <message>
        <source> кадр/с</source>
        <translation> frames/s</translation>
    </message>
</context>
<context>
    <name>ui::TStreamPage</name>
    <message>
        <source>Запускаем поток...</source>
        <translation>Starting the stream...</translation>
    </message>
    <message>
        <source>Запускаем поток</source>
        <translation>Starting the stream</translation>
    </message>
    <message>
        <source>Поток запущен</source>
        <translation>Stream started</translation>
    </message>
    <message>
        <source>Останавливаем поток</source>
        <translation>Stopping the stream</translation>
    </message>
    <message>
        <source>Поток остановлен</source>
        <translation>Stream stopped</translation>
    </message>
    <message>
        <source>Выберите действие</source>
        <translation>Choose an action</translation>
    </message>
    <message>
        <source>Ошибочных кадров: %1</source>
        <translation>Bad frames: %1</translation>
    </message>
</context>
<context>
    <name>ui::TStreamPanel</name>
    <message>
        <source>поток-</source>
        <translation>stream-</translation>
    </message>
    <message>
        <source>график-</source>
        <translation>chart-</translation>
    </message>
    <message>
        <source>Запись в файл</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>Сохранить изображение</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Изображения PNG (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Вернуться к живому графику</source>
        <translation>Back to the live chart</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>Сохранить изображение (2x)…</source>
        <translation>Save picture (2x)…</translation>
    </message>
    <message>
        <source>Статистика за весь поток</source>
        <translation>Statistics of the whole stream</translation>
    </message>
    <message>
        <source>Открыть запись</source>
        <translation>Open recording</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Открыть запись…</source>
        <translation>Open recording…</translation>
    </message>
    <message>
        <source>Показать на графике запись потока (CSV), сделанную этой программой</source>
        <translation>Show on the chart a stream recording (CSV) made by this program</translation>
    </message>
    <message>
        <source>№ %1   %2   %3</source>
        <translation>No. %1   %2   %3</translation>
    </message>
    <message>
        <source>Идёт поток результатов: сначала остановите поток</source>
        <translation>A result stream is running: stop the stream first</translation>
    </message>
    <message>
        <source>Ось времени</source>
        <translation>Time axis</translation>
    </message>
    <message>
        <source>Номер отсчета</source>
        <translation>Sample number</translation>
    </message>
    <message>
        <source>Секунды от начала потока</source>
        <translation>Seconds since the stream started</translation>
    </message>
</context>
<context>
    <name>ui::TStreamRecording</name>
    <message>
        <source>Запись остановлена из-за ошибки</source>
        <translation>Recording stopped by an error</translation>
    </message>
    <message>
        <source>Запись: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>Запись остановлена</source>
        <translation>Recording stopped</translation>
    </message>
    <message>
        <source>Запись остановлена: поток запущен заново</source>
        <translation>Recording stopped: the stream started again</translation>
    </message>
    <message>
        <source>Запись остановлена вместе с потоком</source>
        <translation>Recording stopped with the stream</translation>
    </message>
    <message>
        <source>%1, строк: %2</source>
        <translation>%1, rows: %2</translation>
    </message>
    <message>
        <source>Остановить запись</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Запись в файл…</source>
        <translation>Record to file…</translation>
    </message>
    <message>
        <source>Запись: %1, строк: %2</source>
        <translation>Recording: %1, rows: %2</translation>
    </message>
    <message>
        <source>Запись в файл «%1» остановлена: %2. В файле остались строки, записанные до этого</source>
        <translation>Recording to the file &quot;%1&quot; stopped: %2. The file keeps the rows written before</translation>
    </message>
    <message>
        <source>Открыта запись %1, строк: %2</source>
        <translation>Opened %1, rows: %2</translation>
    </message>
</context>
<context>
    <name>ui::TTrafficModel</name>
    <message>
        <source>От открытия, с</source>
        <translation>Since open, s</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Направление</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Данные</source>
        <translation>Data</translation>
    </message>
</context>
<context>
    <name>ui::TTrafficPage</name>
    <message>
        <source>Журнал обмена</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Остановить запись журнала; нажмите ещё раз, чтобы продолжить</source>
        <translation>Stop logging; press again to go on</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Сохранить журнал…</source>
        <translation>Save log…</translation>
    </message>
    <message>
        <source>Записать показанные строки журнала в текстовый файл</source>
        <translation>Write the log lines shown to a text file</translation>
    </message>
    <message>
        <source>HEX</source>
        <translation>HEX</translation>
    </message>
    <message>
        <source>Показывать данные в шестнадцатеричном виде</source>
        <translation>Show the data in hexadecimal</translation>
    </message>
    <message>
        <source>Адрес:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Состояние линии</source>
        <translation>Line health</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Начать подсчёт заново</source>
        <translation>Start counting again</translation>
    </message>
    <message>
        <source>Шум: 0</source>
        <translation>Noise: 0</translation>
    </message>
    <message>
        <source>Эхо адаптера:</source>
        <translation>Adapter echo:</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Подавлять</source>
        <translation>Suppress</translation>
    </message>
    <message>
        <source>Не подавлять</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>Эхо собственных запросов двухпроводного адаптера RS-485: Авто — распознать и убрать, Подавлять — убирать и позднее или по частям пришедшее эхо, Не подавлять — оставить в данных</source>
        <translation>The echo of our own requests from a two-wire RS-485 adapter: Auto detects and removes it, Suppress also removes an echo that comes late or in pieces, Keep leaves it in the data</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Запр.</source>
        <translation>Req.</translation>
    </message>
    <message>
        <source>Отв.</source>
        <translation>Rep.</translation>
    </message>
    <message>
        <source>Т/о</source>
        <translation>T/o</translation>
    </message>
    <message>
        <source>Иск.</source>
        <translation>Bad</translation>
    </message>
    <message>
        <source>Адрес датчика</source>
        <translation>Sensor address</translation>
    </message>
    <message>
        <source>Запросов отправлено</source>
        <translation>Requests sent</translation>
    </message>
    <message>
        <source>Ответов получено</source>
        <translation>Replies received</translation>
    </message>
    <message>
        <source>Запросов без ответа</source>
        <translation>Requests without a reply</translation>
    </message>
    <message>
        <source>Искажённых ответов</source>
        <translation>Malformed replies</translation>
    </message>
    <message>
        <source>Шум: %1</source>
        <translation>Noise: %1</translation>
    </message>
    <message>
        <source>Ничего не принято: проверьте подключение линий A и B и терминатор</source>
        <translation>Nothing received: check the A and B wiring and the termination</translation>
    </message>
    <message>
        <source>При %1 бод все ответы искажены: вероятно, неверная скорость</source>
        <translation>Every reply at %1 baud is malformed: the speed is probably wrong</translation>
    </message>
    <message>
        <source>Адаптер возвращает эхо запросов, а подавление эха выключено</source>
        <translation>The adapter echoes the requests, and echo suppression is off</translation>
    </message>
    <message>
        <source>Время ответа растёт ступенями по 16 мс: таймер задержки USB-адаптера 16 мс, 1 мс ускорит опрос</source>
        <translation>Response times step in 16 ms: the USB adapter&apos;s latency timer is 16 ms; 1 ms makes polling faster</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Сохранить журнал</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>журнал обмена.txt</source>
        <translation>traffic log.txt</translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt);;Все файлы (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Журнал не сохранён. %1</source>
        <translation>The log was not saved. %1</translation>
    </message>
    <message>
        <source>Только запросы и ответы датчика с этим адресом: десятичным (10) или шестнадцатеричным после 0x (0x0A); пусто — все</source>
        <translation>Only the requests and replies of the sensor at this address: decimal (10) or hexadecimal after 0x (0x0A); empty: all</translation>
    </message>
    <message>
        <source>«%1» — шестнадцатеричное число без 0x: пишите %2 или %3</source>
        <translation>“%1” is hexadecimal without 0x: write %2 or %3</translation>
    </message>
    <message>
        <source>«%1» — не адрес: пишите его десятичным (10) или шестнадцатеричным после 0x (0x0A), от 1 до 255</source>
        <translation>“%1” is no address: write it in decimal (10) or in hexadecimal after 0x (0x0A), from 1 to 255</translation>
    </message>
    <message>
        <source>Запрос:</source>
        <translation>Request:</translation>
    </message>
    <message>
        <source>Запрос выбранному датчику, как он пишется после адреса: программа добавит «#», адрес и возврат каретки</source>
        <translation>A request to the selected sensor as written after its address: the program adds “#”, the address and the carriage return</translation>
    </message>
    <message>
        <source>Отправить</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Введите запрос, например LR</source>
        <translation>Type a request, such as LR</translation>
    </message>
    <message>
        <source>В запросе допустимы латинские буквы, цифры и знаки, без пробелов</source>
        <translation>A request holds Latin letters, digits and signs, without blanks</translation>
    </message>
    <message>
        <source>Запрос пишется без «#» и адреса: например LR</source>
        <translation>Write the request without “#” and the address: LR, for instance</translation>
    </message>
    <message>
        <source>Запрос длиннее %1 знаков</source>
        <translation>The request is longer than %1 characters</translation>
    </message>
    <message>
        <source>Поток запускается кнопкой «Запустить поток» на странице «Поток результатов»</source>
        <translation>Start a stream with “Start stream” on the page “Result stream”</translation>
    </message>
    <message>
        <source>Датчик не выбран: найдите датчики на странице «Найти датчик»</source>
        <translation>No sensor selected: find sensors on the page &quot;Find sensor&quot;</translation>
    </message>
    <message>
        <source>Ждём ответа…</source>
        <translation>Waiting for the answer…</translation>
    </message>
    <message>
        <source>Идёт другая операция: дождитесь её конца</source>
        <translation>Another operation is running: wait for it to end</translation>
    </message>
    <message>
        <source>Нет ответа</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>Ответ: %1</source>
        <translation>Answer: %1</translation>
    </message>
    <message>
        <source>Мед.</source>
        <translation>Med.</translation>
    </message>
    <message>
        <source>Макс.</source>
        <translation>Max.</translation>
    </message>
    <message>
        <source>Медиана времени ответа, мс</source>
        <translation>Median response time, ms</translation>
    </message>
    <message>
        <source>Наибольшее время ответа, мс</source>
        <translation>Longest response time, ms</translation>
    </message>
    <message>
        <source>Запрос не отправлен: среди найденных нет датчика «%1»</source>
        <translation>The request was not sent: no sensor “%1” among those found</translation>
    </message>
    <message>
        <source>Окно ответа: сколько запрос, набранный внизу, ждёт ответа датчика</source>
        <translation>Reply window: how long the request typed below waits for the sensor&apos;s answer</translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>Нет ответа на «%1» за %2 с</source>
        <translation>No answer to “%1” within %2 s</translation>
    </message>
    <message>
        <source>: команды датчика пишутся заглавными буквами, например %1</source>
        <translation>: the sensor&apos;s commands are capitals, such as %1</translation>
    </message>
</context>
<context>
    <name>ui::AddressClash</name>
    <message>
        <source>датчик %1, серийный номер %2</source>
        <translation>sensor %1, serial number %2</translation>
    </message>
    <message>
        <source>датчик %1</source>
        <translation>sensor %1</translation>
    </message>
    <message>
        <source>Адрес %1 занят: на нём последний поиск нашёл %2. Датчик %3 не перенесён на этот адрес, ничего не отправлено.</source>
        <translation>Address %1 is taken: the last search found %2 there. Sensor %3 was not moved to it; nothing was sent.</translation>
    </message>
</context>
</TS>
