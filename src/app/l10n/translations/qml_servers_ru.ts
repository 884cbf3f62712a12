<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>servers</name>
    <message>
        <source>Individual keys</source>
        <translation>Отдельные ключи</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>vless:// key or subscription link</source>
        <translation>Ключ vless:// или ссылка на подписку</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Servers</source>
        <translation>Серверы</translation>
    </message>
    <message>
        <source>Check ping</source>
        <translation>Проверить пинг</translation>
    </message>
    <message>
        <source>Paste a key or subscription link from your account.</source>
        <translation>Вставьте ключ или ссылку на подписку из личного кабинета.</translation>
    </message>
    <message>
        <source>No servers</source>
        <translation>Нет серверов</translation>
    </message>
    <message>
        <source>Fastest, switches automatically</source>
        <translation>Самый быстрый, переключается сам</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Update failed: %1</source>
        <translation>Не обновилась: %1</translation>
    </message>
    <message>
        <source>No supported servers in this subscription</source>
        <translation>В подписке нет поддерживаемых серверов</translation>
    </message>
    <message>
        <source>Subscription actions</source>
        <translation>Действия с подпиской</translation>
    </message>
    <message>
        <source>From account</source>
        <translation>Из аккаунта</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Страна</translation>
    </message>
    <message>
        <source>expired %1</source>
        <translation>истёк %1</translation>
    </message>
    <message>
        <source>expires %1</source>
        <translation>истекает %1</translation>
    </message>
    <message>
        <source>Filter by name, host, country or protocol</source>
        <translation>Имя, адрес, страна или протокол</translation>
    </message>
    <message>
        <source>Filter servers</source>
        <translation>Фильтр серверов</translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation>Очистить фильтр</translation>
    </message>
    <message>
        <source>Scan a QR code, or paste a key or subscription link from your account.</source>
        <translation>Отсканируйте QR-код, вставьте ключ или ссылку на подписку из личного кабинета.</translation>
    </message>
    <message>
        <source>Add server</source>
        <translation>Добавить сервер</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Войти в аккаунт</translation>
    </message>
    <message>
        <source>Delete key?</source>
        <translation>Удалить ключ?</translation>
    </message>
    <message>
        <source>“%1” will be removed from this device.</source>
        <translation>«%1» будет удалён с этого устройства.</translation>
    </message>
    <message>
        <source>Deleted: %1</source>
        <translation>Удалён: %1</translation>
    </message>
    <message>
        <source>Swipe a key left to delete it.</source>
        <translation>Смахните ключ влево, чтобы удалить.</translation>
    </message>
    <message>
        <source>No server matches the filter</source>
        <translation>Ни один сервер не подходит под фильтр</translation>
    </message>
    <message>
        <source>Delete subscription?</source>
        <translation>Удалить подписку?</translation>
    </message>
    <message>
        <source>“%1” and all its servers (%2) will be removed from this device.</source>
        <translation>«%1» и все её серверы (%2) будут удалены с этого устройства.</translation>
    </message>
    <message>
        <source>Valid until</source>
        <translation>Действует до</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>Трафик</translation>
    </message>
    <message>
        <source>Traffic used</source>
        <translation>Использовано трафика</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Обновлена</translation>
    </message>
    <message>
        <source>Refresh server list</source>
        <translation>Обновить список серверов</translation>
    </message>
    <message>
        <source>Provider website</source>
        <translation>Сайт провайдера</translation>
    </message>
    <message>
        <source>Delete subscription</source>
        <translation>Удалить подписку</translation>
    </message>
    <message numerus="yes">
        <source>Subscription · %n server(s)</source>
        <translation><numerusform>Подписка · %n сервер</numerusform><numerusform>Подписка · %n сервера</numerusform><numerusform>Подписка · %n серверов</numerusform></translation>
    </message>
    <message>
        <source>selected</source>
        <translation>выбран</translation>
    </message>
</context>
</TS>
