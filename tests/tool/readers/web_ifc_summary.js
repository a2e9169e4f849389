// node web_ifc_summary.js IN.ifc [SAVED.ifc]: what web-ifc reads of an IFC file, as the summary
// JSON that ifc_readers.sh compares (readers.md... see summary.py): each type object with its
// GlobalId, entity, name and property sets (GlobalId, name, each property's name, value type,
// value and unit), and the project's units. With SAVED.ifc, also writes the file back through
// web-ifc's SaveModel.
const WebIFC = require('web-ifc');
const fs = require('fs');

function describeUnit(api, model, ref) {
  if (ref === null || ref === undefined) {
    return null;
  }
  const unit = api.GetLine(model, ref.value);
  const kind = api.GetNameFromTypeCode(unit.type).toUpperCase();
  if (kind === 'IFCSIUNIT') {
    return (unit.Prefix ? unit.Prefix.value + ' ' : '') + unit.Name.value;
  }
  if (kind === 'IFCCONVERSIONBASEDUNIT') {
    const factor = api.GetLine(model, unit.ConversionFactor.value);
    return unit.Name.value + '=' + factor.ValueComponent._representationValue + ' ' +
           describeUnit(api, model, factor.UnitComponent);
  }
  if (kind === 'IFCDERIVEDUNIT') {
    return unit.Elements.map((e) => {
      const element = api.GetLine(model, e.value);
      return describeUnit(api, model, element.Unit) + '^' + element.Exponent._representationValue;
    }).join(' ');
  }
  return kind;
}

function valueOf(nominal) {
  if (nominal === null || nominal === undefined) {
    return {type: null, value: null};
  }
  const value = '_representationValue' in nominal ? nominal._representationValue : nominal.value;
  return {type: nominal.name.toUpperCase(), value: value};
}

(async () => {
  const api = new WebIFC.IfcAPI();
  await api.Init();
  const model = api.OpenModel(new Uint8Array(fs.readFileSync(process.argv[2])));
  const summary = {schema: api.GetModelSchema(model), types: [], units: {}};
  const lines = api.GetAllLines(model);
  for (let i = 0; i < lines.size(); i++) {
    const line = api.GetLine(model, lines.get(i));
    const entity = api.GetNameFromTypeCode(line.type).toUpperCase();
    if (entity === 'IFCPROJECT' && line.UnitsInContext) {
      const assignment = api.GetLine(model, line.UnitsInContext.value);
      for (const ref of assignment.Units) {
        const unit = api.GetLine(model, ref.value);
        summary.units[unit.UnitType.value] = describeUnit(api, model, ref);
      }
    }
    if (!('HasPropertySets' in line)) {
      continue;
    }
    const type = {globalId: line.GlobalId.value, entity: entity,
                  name: line.Name ? line.Name.value : null, sets: []};
    for (const ref of line.HasPropertySets || []) {
      const set = api.GetLine(model, ref.value);
      const properties = set.HasProperties.map((p) => {
        const property = api.GetLine(model, p.value);
        const v = valueOf(property.NominalValue);
        return {name: property.Name.value, type: v.type, value: v.value,
                unit: describeUnit(api, model, property.Unit)};
      });
      type.sets.push({globalId: set.GlobalId.value, name: set.Name.value, properties: properties});
    }
    summary.types.push(type);
  }
  process.stdout.write(JSON.stringify(summary) + '\n');
  if (process.argv[3]) {
    fs.writeFileSync(process.argv[3], api.SaveModel(model));
  }
  api.CloseModel(model);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
